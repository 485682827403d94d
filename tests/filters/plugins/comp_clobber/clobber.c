/* Test component that breaks the calling convention on a process call: it
   returns with every callee-saved register, the direction flag, MXCSR and
   the x87 control word changed. It counts its process calls. */
#include <stdint.h>

__declspec(dllexport) const char* QXCDESC = "Ver=2.0\rName=Clobber Test\r";
__declspec(dllexport) int32_t ClobberCalls = 0;

__asm__(
    "    .section .drectve\n"
    "    .ascii \" -export:QXCPROCESS\"\n"
    "    .text\n"
    "    .globl QXCPROCESS\n"
    "QXCPROCESS:\n"
    "    cmpl $4496, %edx\n"
    "    jne 1f\n"
    "    incl ClobberCalls(%rip)\n"
    "    movq $0x1111, %rbx\n"
    "    movq $0x2222, %rbp\n"
    "    movq $0x3333, %rdi\n"
    "    movq $0x4444, %rsi\n"
    "    movq $0x5555, %r12\n"
    "    movq $0x6666, %r13\n"
    "    movq $0x7777, %r14\n"
    "    movq $0x8888, %r15\n"
    "    pcmpeqd %xmm6, %xmm6\n"
    "    pcmpeqd %xmm7, %xmm7\n"
    "    pcmpeqd %xmm8, %xmm8\n"
    "    pcmpeqd %xmm9, %xmm9\n"
    "    pcmpeqd %xmm10, %xmm10\n"
    "    pcmpeqd %xmm11, %xmm11\n"
    "    pcmpeqd %xmm12, %xmm12\n"
    "    pcmpeqd %xmm13, %xmm13\n"
    "    pcmpeqd %xmm14, %xmm14\n"
    "    pcmpeqd %xmm15, %xmm15\n"
    "    subq $8, %rsp\n"
    "    movl $0x7F60, (%rsp)\n"
    "    ldmxcsr (%rsp)\n"
    "    movw $0x0C7F, (%rsp)\n"
    "    fldcw (%rsp)\n"
    "    addq $8, %rsp\n"
    "    std\n"
    "1:  ret\n");
