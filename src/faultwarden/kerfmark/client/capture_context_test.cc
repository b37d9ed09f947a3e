#include "kerfmark/client/capture_context.h"

#include <windows.h>

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "gtest/gtest.h"

namespace {

// Filled by the probe, which sets every general register and xmm5 to a known value around its call.
struct ProbeResult {
  uint64_t rip_after_call;
  uint64_t rsp_after_call;
  uint64_t flags_before;
  uint64_t flags_after;
  uint64_t registers[16];  // After the call: rax, rbx, rcx, rdx, rsi, rdi, rbp, r8 ... r15.
};

extern "C" void CaptureContextProbe(CONTEXT* context, ProbeResult* result);

bool AllZero(const void* start, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(start);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(CaptureContextTest, RecordsTheCallersStateAndChangesNoneOfIt) {
  CONTEXT context;
  std::memset(&context, 0xA5, sizeof(context));
  ProbeResult probe;
  CaptureContextProbe(&context, &probe);
  const uint64_t address = reinterpret_cast<uintptr_t>(&context);

  EXPECT_EQ(context.ContextFlags, 0x10000Fu);
  EXPECT_EQ(context.Rip, probe.rip_after_call);
  EXPECT_EQ(context.Rsp, probe.rsp_after_call);
  EXPECT_EQ(context.EFlags, static_cast<uint32_t>(probe.flags_before));
  EXPECT_EQ(probe.flags_before & 1, 1u) << "the probe sets the carry flag";
  EXPECT_EQ(probe.flags_after, probe.flags_before);

  const struct {
    const char* name;
    uint64_t captured, loaded, after;
  } kRegisters[] = {
      {"rax", context.Rax, 0x1111111111111111, probe.registers[0]},
      {"rbx", context.Rbx, 0x2222222222222222, probe.registers[1]},
      {"rcx", context.Rcx, address, probe.registers[2]},
      {"rdx", context.Rdx, 0x4444444444444444, probe.registers[3]},
      {"rsi", context.Rsi, 0x5555555555555555, probe.registers[4]},
      {"rdi", context.Rdi, 0x6666666666666666, probe.registers[5]},
      {"rbp", context.Rbp, 0x7777777777777777, probe.registers[6]},
      {"r8", context.R8, 0x8888888888888888, probe.registers[7]},
      {"r9", context.R9, 0x9999999999999999, probe.registers[8]},
      {"r10", context.R10, 0xaaaaaaaaaaaaaaaa, probe.registers[9]},
      {"r11", context.R11, 0xbbbbbbbbbbbbbbbb, probe.registers[10]},
      {"r12", context.R12, 0xcccccccccccccccc, probe.registers[11]},
      {"r13", context.R13, 0xdddddddddddddddd, probe.registers[12]},
      {"r14", context.R14, 0xeeeeeeeeeeeeeeee, probe.registers[13]},
      {"r15", context.R15, 0xffffffffffffffff, probe.registers[14]},
  };
  for (const auto& [name, captured, loaded, after] : kRegisters) {
    EXPECT_EQ(captured, loaded) << name;
    EXPECT_EQ(after, loaded) << name;
  }

  EXPECT_EQ(context.FltSave.XmmRegisters[5].Low, 0x1111111111111111u);
  EXPECT_EQ(context.MxCsr, _mm_getcsr());
  EXPECT_EQ(context.FltSave.MxCsr, context.MxCsr);
  EXPECT_NE(context.SegCs, 0);
  EXPECT_NE(context.SegSs, 0);
  EXPECT_TRUE(AllZero(&context.P1Home, 6 * sizeof(DWORD64)));
  EXPECT_TRUE(AllZero(&context.Dr0, 6 * sizeof(DWORD64)));
  EXPECT_TRUE(
      AllZero(&context.VectorRegister, sizeof(CONTEXT) - offsetof(CONTEXT, VectorRegister)));
}

}  // namespace
