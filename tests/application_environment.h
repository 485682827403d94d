#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "application.h"

// The application object of a test program, as the program's entry point
// makes it: before the first test, torn down with its forms after the last.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<TApplication>(); }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<TApplication> application_;
};
