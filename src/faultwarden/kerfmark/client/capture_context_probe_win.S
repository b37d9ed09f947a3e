// void CaptureContextProbe(CONTEXT* context, ProbeResult* result): loads known values into every
// general register and xmm5, sets the carry and parity flags by a comparison, calls CaptureContext, and then
// records where the call returned to and what the registers and flags hold after it.
//
// ProbeResult: rip_after_call, rsp_after_call, flags_before, flags_after, then the sixteen registers
// after the call in the order rax, rbx, rcx, rdx, rsi, rdi, rbp, r8 ... r15.

  .text
  .globl CaptureContextProbe
  .def CaptureContextProbe; .scl 2; .type 32; .endef
  .p2align 4
CaptureContextProbe:
  pushq %rbx
  pushq %rbp
  pushq %rsi
  pushq %rdi
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  movq %rdx, probe_result(%rip)

  movabsq $0x1111111111111111, %rax
  movabsq $0x2222222222222222, %rbx
  movabsq $0x4444444444444444, %rdx
  movabsq $0x5555555555555555, %rsi
  movabsq $0x6666666666666666, %rdi
  movabsq $0x7777777777777777, %rbp
  movabsq $0x8888888888888888, %r8
  movabsq $0x9999999999999999, %r9
  movabsq $0xaaaaaaaaaaaaaaaa, %r10
  movabsq $0xbbbbbbbbbbbbbbbb, %r11
  movabsq $0xcccccccccccccccc, %r12
  movabsq $0xdddddddddddddddd, %r13
  movabsq $0xeeeeeeeeeeeeeeee, %r14
  movabsq $0xffffffffffffffff, %r15
  movq %rax, %xmm5
  cmpq %r15, %rax  // Borrow: carry set.
  pushfq
  popq probe_flags_before(%rip)
  call CaptureContext
after_call:
  movq %rsp, probe_rsp(%rip)
  pushfq
  popq probe_flags_after(%rip)
  movq %rax, probe_registers + 0x00(%rip)
  movq %rbx, probe_registers + 0x08(%rip)
  movq %rcx, probe_registers + 0x10(%rip)
  movq %rdx, probe_registers + 0x18(%rip)
  movq %rsi, probe_registers + 0x20(%rip)
  movq %rdi, probe_registers + 0x28(%rip)
  movq %rbp, probe_registers + 0x30(%rip)
  movq %r8, probe_registers + 0x38(%rip)
  movq %r9, probe_registers + 0x40(%rip)
  movq %r10, probe_registers + 0x48(%rip)
  movq %r11, probe_registers + 0x50(%rip)
  movq %r12, probe_registers + 0x58(%rip)
  movq %r13, probe_registers + 0x60(%rip)
  movq %r14, probe_registers + 0x68(%rip)
  movq %r15, probe_registers + 0x70(%rip)

  // Copy what was recorded into the caller's result.
  movq probe_result(%rip), %rdx
  leaq after_call(%rip), %rax
  movq %rax, 0x00(%rdx)
  movq probe_rsp(%rip), %rax
  movq %rax, 0x08(%rdx)
  movq probe_flags_before(%rip), %rax
  movq %rax, 0x10(%rdx)
  movq probe_flags_after(%rip), %rax
  movq %rax, 0x18(%rdx)
  leaq probe_registers(%rip), %rsi
  leaq 0x20(%rdx), %rdi
  movl $16, %ecx
  rep movsq

  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rdi
  popq %rsi
  popq %rbp
  popq %rbx
  ret

  .bss
  .p2align 3
probe_result: .skip 8
probe_rsp: .skip 8
probe_flags_before: .skip 8
probe_flags_after: .skip 8
probe_registers: .skip 8 * 16
