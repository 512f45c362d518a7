// The platform's integer types keep the device's widths on 64-bit Linux.
#include <ce/types.h>
#include <gtest/gtest.h>

TEST(Types, DeviceWidths) {
  static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(UINT) == 4 && sizeof(HRESULT) == 4);
  static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
  static_assert(sizeof(GUID) == 16);
  EXPECT_EQ(HRESULT_FROM_WIN32(2), (HRESULT)0x80070002);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), 0);
  EXPECT_EQ(HRESULT_FROM_WIN32(-5), -5);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}
