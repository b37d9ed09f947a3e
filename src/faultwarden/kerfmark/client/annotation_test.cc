#include "kerfmark/client/annotation.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/kerfmark_info.h"

namespace kerfmark {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// Walks the list the way the handler does: from the record, through the head, to the tail.
std::vector<const Annotation*> ListedAnnotations() {
  const auto* chain = reinterpret_cast<const AnnotationChain*>(GetKerfmarkInfo()->annotation_list);
  std::vector<const Annotation*> listed;
  const Annotation* next = chain->head_sentinel.link;
  while (next != &chain->tail_sentinel) {
    listed.push_back(next);
    next = next->link;
  }
  EXPECT_EQ(chain->tail, &chain->tail_sentinel);
  EXPECT_EQ(chain->tail_sentinel.link, nullptr);
  return listed;
}

Annotation NewAnnotation(const char* name) {
  return {.link = nullptr,
          .name = name,
          .value = nullptr,
          .size = 0,
          .type = Annotation::Type::kString,
          .unused = 0};
}

// Each test runs in a process of its own, so the record is as the handler finds it after load.
TEST(KerfmarkInfoTest, HoldsOnlyItsHeaderAtLoad) {
  const KerfmarkInfo* info = GetKerfmarkInfo();
  EXPECT_EQ(info->signature, 0x4B52666Du);
  EXPECT_EQ(info->size, 56u);
  EXPECT_EQ(info->version, 1u);
  std::array<uint8_t, 44> rest;
  std::memcpy(rest.data(), reinterpret_cast<const uint8_t*>(info) + 12, rest.size());
  EXPECT_THAT(rest, Each(0));
}

TEST(AnnotationTest, FirstSizeUpdateCreatesTheListAndListsTheAnnotationOnce) {
  Annotation* exception_info = ExceptionInfoAnnotation();
  EXPECT_STREQ(exception_info->name, "exception_info");
  EXPECT_EQ(exception_info->type, Annotation::Type::kString);
  EXPECT_EQ(exception_info->size, 0u);
  EXPECT_EQ(GetKerfmarkInfo()->annotation_list, 0u);

  exception_info->SetSize(5);
  EXPECT_NE(GetKerfmarkInfo()->annotation_list, 0u);
  EXPECT_THAT(ListedAnnotations(), ElementsAre(exception_info));

  exception_info->SetSize(kExceptionInfoCapacity);
  EXPECT_EQ(exception_info->size, kExceptionInfoCapacity);
  EXPECT_THAT(ListedAnnotations(), ElementsAre(exception_info));
}

TEST(AnnotationTest, ListsTheNewestFirst) {
  Annotation first = NewAnnotation("first");
  Annotation second = NewAnnotation("second");
  first.SetSize(1);
  second.SetSize(2);
  EXPECT_THAT(ListedAnnotations(), ElementsAre(&second, &first));
}

TEST(AnnotationTest, ThreadsThatListAtOnceLoseNoAnnotation) {
  constexpr size_t kThreads = 8;
  constexpr size_t kPerThread = 200;
  AnnotationChain* chain = AnnotationChain::Get();
  std::vector<Annotation> annotations(kThreads * kPerThread);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Every annotation twice: the second insertion must change nothing.
      for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < kPerThread; ++i) chain->Add(&annotations[t * kPerThread + i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<const Annotation*> listed = ListedAnnotations();
  ASSERT_EQ(listed.size(), annotations.size());
  std::vector<int> seen(annotations.size());
  for (const Annotation* annotation : listed) ++seen[annotation - annotations.data()];
  EXPECT_THAT(seen, Each(1));
}

}  // namespace
}  // namespace kerfmark
