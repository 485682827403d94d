// The register probe: known values in every callee-saved register around a
// call, compared afterwards.
#include "register_probe.h"

// Calls the function in rcx with the argument in rdx and returns a mask of what it failed to
// preserve, 0 if nothing. Bits 0x1 to 0x80 stand for rbx to r15, 0x100 for the stack pointer,
// 0x1000 to 0x200000 for the low halves of xmm6 to xmm15 and 0x400000 for a set direction flag;
// changed rbx and rdi give 0x5. The caller's own values are saved first and restored last, with
// cld before returning. Eight pushes and 200 bytes keep the stack 16-byte aligned, and its lowest
// 32 bytes are the callee's shadow space, so saved values start at 32.
asm(R"(
    .text
    .globl CallWithRegisterProbe
CallWithRegisterProbe:
    pushq %rbx
    pushq %rbp
    pushq %rdi
    pushq %rsi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $200, %rsp
    movq %rcx, %r11
    movq %rdx, %r10
    movdqu %xmm6, 32(%rsp)
    movdqu %xmm7, 48(%rsp)
    movdqu %xmm8, 64(%rsp)
    movdqu %xmm9, 80(%rsp)
    movdqu %xmm10, 96(%rsp)
    movdqu %xmm11, 112(%rsp)
    movdqu %xmm12, 128(%rsp)
    movdqu %xmm13, 144(%rsp)
    movdqu %xmm14, 160(%rsp)
    movdqu %xmm15, 176(%rsp)
    movq $0xA1, %rbx
    movq $0xA2, %rbp
    movq $0xA3, %rdi
    movq $0xA4, %rsi
    movq $0xA5, %r12
    movq $0xA6, %r13
    movq $0xA7, %r14
    movq $0xA8, %r15
    movq $0xB6, %rax
    movq %rax, %xmm6
    movq $0xB7, %rax
    movq %rax, %xmm7
    movq $0xB8, %rax
    movq %rax, %xmm8
    movq $0xB9, %rax
    movq %rax, %xmm9
    movq $0xBA, %rax
    movq %rax, %xmm10
    movq $0xBB, %rax
    movq %rax, %xmm11
    movq $0xBC, %rax
    movq %rax, %xmm12
    movq $0xBD, %rax
    movq %rax, %xmm13
    movq $0xBE, %rax
    movq %rax, %xmm14
    movq $0xBF, %rax
    movq %rax, %xmm15
    movq %rsp, 192(%rsp)
    movq %r10, %rcx
    call *%r11
    xorl %eax, %eax
    cmpq $0xA1, %rbx
    je 1f
    orq $0x1, %rax
1:  cmpq $0xA2, %rbp
    je 1f
    orq $0x2, %rax
1:  cmpq $0xA3, %rdi
    je 1f
    orq $0x4, %rax
1:  cmpq $0xA4, %rsi
    je 1f
    orq $0x8, %rax
1:  cmpq $0xA5, %r12
    je 1f
    orq $0x10, %rax
1:  cmpq $0xA6, %r13
    je 1f
    orq $0x20, %rax
1:  cmpq $0xA7, %r14
    je 1f
    orq $0x40, %rax
1:  cmpq $0xA8, %r15
    je 1f
    orq $0x80, %rax
1:  cmpq %rsp, 192(%rsp)
    je 1f
    orq $0x100, %rax
1:  movq %xmm6, %rcx
    cmpq $0xB6, %rcx
    je 1f
    orq $0x1000, %rax
1:  movq %xmm7, %rcx
    cmpq $0xB7, %rcx
    je 1f
    orq $0x2000, %rax
1:  movq %xmm8, %rcx
    cmpq $0xB8, %rcx
    je 1f
    orq $0x4000, %rax
1:  movq %xmm9, %rcx
    cmpq $0xB9, %rcx
    je 1f
    orq $0x8000, %rax
1:  movq %xmm10, %rcx
    cmpq $0xBA, %rcx
    je 1f
    orq $0x10000, %rax
1:  movq %xmm11, %rcx
    cmpq $0xBB, %rcx
    je 1f
    orq $0x20000, %rax
1:  movq %xmm12, %rcx
    cmpq $0xBC, %rcx
    je 1f
    orq $0x40000, %rax
1:  movq %xmm13, %rcx
    cmpq $0xBD, %rcx
    je 1f
    orq $0x80000, %rax
1:  movq %xmm14, %rcx
    cmpq $0xBE, %rcx
    je 1f
    orq $0x100000, %rax
1:  movq %xmm15, %rcx
    cmpq $0xBF, %rcx
    je 1f
    orq $0x200000, %rax
1:  pushfq
    popq %rcx
    testq $0x400, %rcx
    je 1f
    orq $0x400000, %rax
1:  cld
    movdqu 32(%rsp), %xmm6
    movdqu 48(%rsp), %xmm7
    movdqu 64(%rsp), %xmm8
    movdqu 80(%rsp), %xmm9
    movdqu 96(%rsp), %xmm10
    movdqu 112(%rsp), %xmm11
    movdqu 128(%rsp), %xmm12
    movdqu 144(%rsp), %xmm13
    movdqu 160(%rsp), %xmm14
    movdqu 176(%rsp), %xmm15
    addq $200, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbp
    popq %rbx
    ret
)");
