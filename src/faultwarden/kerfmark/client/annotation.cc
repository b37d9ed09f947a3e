#include "kerfmark/client/annotation.h"

#include <cstdint>

#include "kerfmark/client/kerfmark_info.h"

namespace kerfmark {
namespace {

char g_exception_info_value[kExceptionInfoCapacity];

Annotation g_exception_info = {
    .link = nullptr,
    .name = "exception_info",
    .value = g_exception_info_value,
    .size = 0,
    .type = Annotation::Type::kString,
    .unused = 0,
};

}  // namespace

void Annotation::SetSize(uint32_t new_size) {
  // The size comes first, so that the handler never sees a listed annotation with a stale one.
  size.store(new_size, std::memory_order_release);
  AnnotationChain::Get()->Add(this);
}

AnnotationChain* AnnotationChain::Get() {
  KerfmarkInfo* info = GetKerfmarkInfo();
  if (info->annotation_list != 0) return reinterpret_cast<AnnotationChain*>(info->annotation_list);

  auto* chain = new AnnotationChain{};
  chain->tail = &chain->tail_sentinel;
  chain->head_sentinel.link.exchange(&chain->tail_sentinel);
  info->annotation_list = reinterpret_cast<uintptr_t>(chain);
  return chain;
}

void AnnotationChain::Add(Annotation* annotation) {
  Annotation* first = head_sentinel.link.load(std::memory_order_acquire);
  Annotation* unlisted = nullptr;
  if (!annotation->link.compare_exchange_strong(unlisted, first)) return;
  // A failed swap leaves the head's current link in `first`: point past it and try again.
  while (!head_sentinel.link.compare_exchange_weak(first, annotation, std::memory_order_acq_rel)) {
    annotation->link.store(first, std::memory_order_release);
  }
}

Annotation* ExceptionInfoAnnotation() { return &g_exception_info; }

}  // namespace kerfmark
