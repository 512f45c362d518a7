// Each test gets its own registry file, a fresh power manager and a verbose log.
#pragma once

#include <ce/device.h>
#include <ce/files.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../platform/device/DeviceTestSupport.h"
#include "../core/LogCapture.h"

class DeviceServicesFixture : public RegistryFixture {
 protected:
  void SetUp() override {
    ce::SetFileRoot("");
    RegistryFixture::SetUp();
    ce::StopPowerManager();
    ce::StartPowerManager();
    logs = std::make_unique<LogCapture>(true);
  }
  void TearDown() override {
    logs.reset();
    ce::StartPowerManager();
    ce::SetTestCameraCount(-1);
    RegistryFixture::TearDown();
  }

  std::vector<std::string> Messages() const { return logs->messages(); }
  // Log lines written after the mark.
  std::vector<std::string> MessagesSince(size_t mark) const {
    std::vector<std::string> all = Messages();
    return std::vector<std::string>(all.begin() + std::min(mark, all.size()), all.end());
  }

  std::unique_ptr<LogCapture> logs;
};
