#include "kerfmark/client/handle_snapshot_win.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "kerfmark/client/loader_win.h"

namespace kerfmark {
namespace {

// The list of this process's handles, which Windows 8 and later give. Older versions, and Wine,
// answer that they know no such list.
constexpr ULONG kProcessHandleInformation = 51;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
constexpr size_t kFirstListBytes = 16 << 10;
// Far beyond the handles of any process: 40 bytes a handle.
constexpr size_t kMostListBytes = 64 << 20;

constexpr intptr_t kIgnoredHandleBits = 3;
constexpr intptr_t kSlotStep = 4;
// Without a list, the table is taken to end where this many slots in a row are free. Handles are
// given the lowest free slots, or slots that were freed, so a new one lands before such a run.
constexpr intptr_t kFreeSlotsThatEndTheTable = 256;

using QueryProcessFunction = NTSTATUS(NTAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);

struct ListHeader {
  ULONG_PTR count;
  ULONG_PTR reserved;
};

struct ListEntry {
  HANDLE value;
  ULONG_PTR handle_count;
  ULONG_PTR pointer_count;
  ACCESS_MASK granted_access;
  ULONG object_type_index;
  ULONG attributes;
  ULONG reserved;
};

static_assert(sizeof(ListHeader) == 16);
static_assert(sizeof(ListEntry) == 40);

// The slots of the system's list of this process's handles; false when it gives none.
bool ListedSlots(std::vector<intptr_t>* slots) {
  static const auto query = reinterpret_cast<QueryProcessFunction>(
      FindLibraryFunction(L"ntdll.dll", "NtQueryInformationProcess"));
  if (query == nullptr) return false;
  std::vector<ULONG_PTR> list(kFirstListBytes / sizeof(ULONG_PTR));
  for (;;) {
    const size_t size = list.size() * sizeof(ULONG_PTR);
    ULONG needed = 0;
    const NTSTATUS status = query(GetCurrentProcess(), kProcessHandleInformation, list.data(),
                                  static_cast<ULONG>(size), &needed);
    if (NT_SUCCESS(status)) break;
    if (status != kInfoLengthMismatch || size >= kMostListBytes) return false;
    // The list may grow between two queries.
    list.resize(std::min(kMostListBytes, std::max<size_t>(size * 2, needed + needed / 4)) /
                sizeof(ULONG_PTR));
  }
  const auto* header = reinterpret_cast<const ListHeader*>(list.data());
  const auto* entries = reinterpret_cast<const ListEntry*>(header + 1);
  const size_t room = (list.size() * sizeof(ULONG_PTR) - sizeof(ListHeader)) / sizeof(ListEntry);
  for (size_t i = 0; i < std::min<size_t>(header->count, room); ++i) {
    slots->push_back(HandleSnapshot::Slot(entries[i].value));
  }
  return true;
}

// The open slots, asked for one by one; answers the first slot not asked for.
intptr_t ProbedSlots(std::vector<intptr_t>* slots) {
  intptr_t slot = kSlotStep;
  for (intptr_t free_run = 0; free_run < kFreeSlotsThatEndTheTable; slot += kSlotStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(slot), &flags)) {
      slots->push_back(slot);
      free_run = 0;
    } else {
      ++free_run;
    }
  }
  return slot;
}

}  // namespace

HandleSnapshot::HandleSnapshot(std::vector<intptr_t> open, intptr_t end)
    : open_(std::move(open)), end_(end) {
  std::sort(open_.begin(), open_.end());
}

HandleSnapshot HandleSnapshot::Take() {
  std::vector<intptr_t> open;
  if (ListedSlots(&open))
    return HandleSnapshot(std::move(open), std::numeric_limits<intptr_t>::max());
  open.clear();
  const intptr_t end = ProbedSlots(&open);
  return HandleSnapshot(std::move(open), end);
}

intptr_t HandleSnapshot::Slot(HANDLE handle) {
  return reinterpret_cast<intptr_t>(handle) & ~kIgnoredHandleBits;
}

bool HandleSnapshot::WasFree(HANDLE handle) const {
  const intptr_t slot = Slot(handle);
  return slot > 0 && slot < end_ && !std::binary_search(open_.begin(), open_.end(), slot);
}

}  // namespace kerfmark
