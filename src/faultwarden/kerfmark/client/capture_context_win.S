// void CaptureContext(CONTEXT* context), for the Windows x64 calling convention: rcx = context.
//
// Each register is stored before an instruction of ours can change it; what we use is put back from
// the stored values before returning, the flags last, since the zeroing below changes them. The
// offsets are those of the system's CONTEXT record, which must be 16-byte aligned for FXSAVE.

  .set kContextFlags, 0x30
  .set kMxCsr, 0x34
  .set kSegCs, 0x38
  .set kSegDs, 0x3a
  .set kSegEs, 0x3c
  .set kSegFs, 0x3e
  .set kSegGs, 0x40
  .set kSegSs, 0x42
  .set kEFlags, 0x44
  .set kDr0, 0x48
  .set kRax, 0x78
  .set kRcx, 0x80
  .set kRdx, 0x88
  .set kRbx, 0x90
  .set kRsp, 0x98
  .set kRbp, 0xa0
  .set kRsi, 0xa8
  .set kRdi, 0xb0
  .set kR8, 0xb8
  .set kR9, 0xc0
  .set kR10, 0xc8
  .set kR11, 0xd0
  .set kR12, 0xd8
  .set kR13, 0xe0
  .set kR14, 0xe8
  .set kR15, 0xf0
  .set kRip, 0xf8
  .set kFltSave, 0x100
  .set kContextSize, 0x4d0
  // CONTEXT_AMD64 with control, integer, segments and floating point; no debug registers.
  .set kCapturedFlags, 0x10000f

  .text
  .globl CaptureContext
  .def CaptureContext; .scl 2; .type 32; .endef
  .p2align 4
CaptureContext:
  pushfq
  movq %rax, kRax(%rcx)
  popq %rax
  movl %eax, kEFlags(%rcx)

  movq %rcx, kRcx(%rcx)
  movq %rdx, kRdx(%rcx)
  movq %rbx, kRbx(%rcx)
  movq %rbp, kRbp(%rcx)
  movq %rsi, kRsi(%rcx)
  movq %rdi, kRdi(%rcx)
  movq %r8, kR8(%rcx)
  movq %r9, kR9(%rcx)
  movq %r10, kR10(%rcx)
  movq %r11, kR11(%rcx)
  movq %r12, kR12(%rcx)
  movq %r13, kR13(%rcx)
  movq %r14, kR14(%rcx)
  movq %r15, kR15(%rcx)

  // The caller's stack pointer after our return, and the return address.
  leaq 8(%rsp), %rax
  movq %rax, kRsp(%rcx)
  movq (%rsp), %rax
  movq %rax, kRip(%rcx)

  movw %cs, kSegCs(%rcx)
  movw %ds, kSegDs(%rcx)
  movw %es, kSegEs(%rcx)
  movw %fs, kSegFs(%rcx)
  movw %gs, kSegGs(%rcx)
  movw %ss, kSegSs(%rcx)

  movl $kCapturedFlags, kContextFlags(%rcx)
  stmxcsr kMxCsr(%rcx)

  // The six parameter homes and the six debug registers are zero.
  xorl %eax, %eax
  movq %rax, 0x00(%rcx)
  movq %rax, 0x08(%rcx)
  movq %rax, 0x10(%rcx)
  movq %rax, 0x18(%rcx)
  movq %rax, 0x20(%rcx)
  movq %rax, 0x28(%rcx)
  movq %rax, kDr0 + 0x00(%rcx)
  movq %rax, kDr0 + 0x08(%rcx)
  movq %rax, kDr0 + 0x10(%rcx)
  movq %rax, kDr0 + 0x18(%rcx)
  movq %rax, kDr0 + 0x20(%rcx)
  movq %rax, kDr0 + 0x28(%rcx)

  // Everything from the floating-point area on is cleared, then the FXSAVE image fills its start.
  cld
  leaq kFltSave(%rcx), %rdi
  movq %rcx, %rdx
  movl $(kContextSize - kFltSave) / 8, %ecx
  rep stosq
  movq %rdx, %rcx
  fxsave kFltSave(%rcx)

  movq kRdx(%rcx), %rdx
  movq kRdi(%rcx), %rdi
  movl kEFlags(%rcx), %eax
  pushq %rax
  popfq
  movq kRax(%rcx), %rax
  ret
