// Ground of the transfer tests over the stand-in command layer: data areas
// with their NAME__MAX and NAME__SIZE companions, the two transfer lists,
// and the download's and the upload's passes.
#pragma once

#include "collect_fixture.h"
#include "fake_target_cmds.h"

namespace collect_test {

class Xrcov_Test : public Collect_Test {
protected:
  static constexpr uint8_t Untouched = 0xEE;

  void SetUp() override {
    Collect_Test::SetUp();
    fake_cmds::reset();
    fake_cmds::set_reloc({0x00100000, 0x00108000, 0x0010C000, 0, 0x400});
    next_companion_ = 0x9000;
  }

  // An area NAME at Address of Length bytes, all Untouched; NAME__MAX
  // holding Max and NAME__SIZE holding Size, each only when given.
  void area(const std::string &name, uint32_t address, uint32_t length,
            std::optional<int32_t> max, std::optional<int32_t> size = 0) {
    fake_cmds::define(name, address);
    fake_cmds::put(address, std::vector<uint8_t>(length, Untouched));
    if (max) {
      fake_cmds::define(name + "__MAX", next_companion_);
      fake_cmds::put_word(next_companion_, uint32_t(*max));
      next_companion_ += 8;
    }
    if (size) {
      fake_cmds::define(name + "__SIZE", next_companion_);
      fake_cmds::put_word(next_companion_, uint32_t(*size));
      next_companion_ += 8;
    }
  }

  static uint32_t symbol(const std::string &name) {
    uint32_t value = 0;
    EXPECT_EQ(0, Target_Cmds::Get_Symbol(name, value)) << name;
    return value;
  }
  static uint32_t size_word(const std::string &name) {
    return fake_cmds::word(symbol(name + "__SIZE"));
  }

  void lists(std::optional<std::string> write,
             std::optional<std::string> read = std::nullopt) {
    environment.set("ORVO_PRODUCT_EXE_WRITE", write);
    environment.set("ORVO_PRODUCT_EXE_READ", read);
  }

  static Outcome download() {
    return run([] { Host_Xrcov::Download_Data("p.zef"); });
  }
  static Outcome upload() {
    return run([] { Host_Xrcov::Upload_Data(); });
  }

  // The counts of the writes at and after Address, below Address + Span.
  static std::vector<int32_t> write_sizes(uint32_t address, uint32_t span) {
    std::vector<int32_t> sizes;
    for (const fake_cmds::Access &a : fake_cmds::writes())
      if (a.address >= address && a.address < address + span)
        sizes.push_back(a.count);
    return sizes;
  }

private:
  uint32_t next_companion_ = 0x9000;
};

} // namespace collect_test
