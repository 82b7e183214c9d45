// omf2zef: writes the ZEF image of a module file, with the symbol values the
// loaded module has on the simulated target. Every section of the module
// must have a fixed address.
//
//   omf2zef [--little] module.omf image.zef
//
// Group records: one per section, {address, length, kind}; group data: the
// sections' bytes in order; symbols: every label, with its symbol type as
// the record's middle word. Big-endian unless --little is given.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "fixtures/zef_image_writer.h"
#include "simtarget/module_loader.h"
#include "simtarget/module_source.h"
#include "simtarget/symbol_table.h"

namespace {

constexpr uint8_t PowerPC_Target = 0x14;

uint32_t symbol_type(uint32_t kind) {
  switch (kind) {
  case 2:
    return simtarget::Symbol_Text;
  case 3:
    return simtarget::Symbol_Data;
  case 4:
    return simtarget::Symbol_Bss;
  default:
    return simtarget::Symbol_Absolute;
  }
}

} // namespace

int main(int argc, char **argv) {
  bool little = argc == 4 && std::strcmp(argv[1], "--little") == 0;
  if (argc != 3 && !little) {
    std::fprintf(stderr, "usage: omf2zef [--little] module.omf image.zef\n");
    return 2;
  }
  const char *input = argv[argc - 2];
  const char *output = argv[argc - 1];
  try {
    simtarget::Module_Source source = simtarget::read_module_file(input);
    std::map<std::string, uint32_t> values;
    for (const auto &l : source.labels) {
      const auto &section = source.sections[l.section];
      if (!section.address) {
        std::fprintf(stderr, "omf2zef: %s: section %s has no fixed address\n",
                     input, section.name.c_str());
        return 1;
      }
      values[l.name] = *section.address + l.offset;
    }
    simtarget::resolve_fixups(source, values);
    zef_fixture::Image image;
    image.target = PowerPC_Target;
    image.endian_flag = little ? 0 : 1;
    image.entry = values.count("__start") ? values["__start"] : 0;
    for (const auto &s : source.sections) {
      image.group_records.push_back({s.address.value_or(0),
                                     static_cast<uint32_t>(s.bytes.size()),
                                     s.kind});
      image.group_data.insert(image.group_data.end(), s.bytes.begin(),
                              s.bytes.end());
    }
    for (const auto &l : source.labels)
      image.symbols.push_back({l.name, values[l.name],
                               symbol_type(source.sections[l.section].kind)});
    auto bytes = zef_fixture::write_image(
        image, little ? zef_fixture::Order::Little : zef_fixture::Order::Big);
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "omf2zef: cannot write %s\n", output);
      return 1;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "omf2zef: %s\n", e.what());
    return 1;
  }
  return 0;
}
