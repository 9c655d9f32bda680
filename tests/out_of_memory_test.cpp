// Running out of memory: the report is built and shown without the heap, so it comes out
// even when every small allocation fails; the no-throw allocation answers null.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "address_space.h"
#include "text/encoding.h"
#include "text/fatal.h"
#include "text/gbk_literal.h"

// Under AddressSanitizer a request too large to serve returns null, as the plain
// allocator does, instead of ending the test program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace lumivo {
namespace {

using namespace literals;

bool EndedWithMinusOne(int status) {
  return ::testing::ExitedWithCode(255)(status) || ::testing::ExitedWithCode(-1)(status);
}

TEST(OutOfMemoryTest, FixedReportIsTheComposedOne) {
  for (std::size_t size : {std::size_t{0}, std::size_t{64}, std::size_t{4294967295u}, SIZE_MAX}) {
    SCOPED_TRACE(size);
    char message[64];
    ComposeOutOfMemoryMessage(size, message);
    char gbk[kOutOfMemoryReportSize];
    char utf8[kOutOfMemoryReportSize];
    ComposeOutOfMemoryReport(size, ReportEncoding::kGbk, gbk);
    ComposeOutOfMemoryReport(size, ReportEncoding::kUtf8, utf8);
    EXPECT_EQ(std::string(gbk), ComposeFatalReport(0, Text(message)).Str());
    EXPECT_EQ(std::string(utf8), GbkToUtf8(Text(gbk)));
  }
  char message[64];
  ComposeOutOfMemoryMessage(64, message);
  EXPECT_EQ(std::string(message), std::string("分配 64 字节内存失败!"_gbk));
}

TEST(OutOfMemoryTest, NoThrowAllocationAnswersNull) {
  const std::size_t tooLarge = SIZE_MAX / 2;
  EXPECT_EQ(::operator new(tooLarge, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](tooLarge, std::nothrow), nullptr);
  // And the program goes on allocating.
  void* small = ::operator new(16, std::nothrow);
  EXPECT_NE(small, nullptr);
  ::operator delete(small);
}

TEST(OutOfMemoryDeathTest, SmallAllocationsFailingGiveTheReport) {
  if (!test_memory::CanExhaustAddressSpace()) GTEST_SKIP() << "the sanitizer's allocator";
  const std::string report = test_memory::ReportsOnStandardError()
                                 ? "运行时出错!\r\n\r\n错误信息：分配 64 字节内存失败!\r\n"
                                 : "";
  EXPECT_EXIT(
      {
        test_memory::ExhaustAddressSpace();
        for (;;) {
          char* volatile block = new char[64];
          block[0] = 1;
        }
      },
      EndedWithMinusOne, report);
}

}  // namespace
}  // namespace lumivo
