/*
 * Turns each switch into a pointer to one byte of the model, so that reading or writing the switch
 * acts on that byte directly. Allocate points the records at the switches' own bytes, Link
 * supplies the tables searched by name, and ReadParameters then redirects each pointer and stores
 * the initial value. The bytes pointed to must not move afterwards.
 */
#include "engine/control/tswitch.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/control/valve.h"
#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/core/unit.h"

namespace kestro {

namespace {
constexpr int kValveFlags = 5;   // passage flags p1..p5 of a valve
constexpr int kSwitchBytes = 12; // switch bytes start at byte 12 of a unit's parameter record
} // namespace

void CTswitch::Allocate(const std::vector<std::string>& names) {
    ElementTable<SwitchRecord>::Allocate(names);
    // The extra byte serves entry 0; resizing ownBytes later would leave the targets dangling.
    ownBytes.assign(static_cast<std::size_t>(count) + 1, 0);
    // Until its line is read, a switch reads and writes its own byte.
    for (int i = 0; i <= count; ++i) rec[i].target = &ownBytes[i];
}

void CTswitch::Link(const CSys* sys, CValve* valves,
                    const std::array<CUnit*, kTypeCount + 1>& families) {
    sys_ = sys;
    valves_ = valves;
    families_ = families;
}

void CTswitch::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader&) {
        // first, switch name, attachment, offset, initial value
        const std::string_view name = in.word(2);
        const int i = Find(name);
        CountDefinition(defined, i);
        FieldScanner scan(in, 3);
        std::string_view attachment;
        std::int16_t offset = 0;
        std::int16_t initial = 0;
        scan.Word(attachment);
        scan.Short(offset);
        scan.Short(initial);

        auto offsetError = [&] {
            ThrowLoadError("开关%s的偏移量%d错误!", std::string(name).c_str(), offset);
        };
        std::uint8_t* target = nullptr;
        // Valves are searched first, so a valve hides a unit of the same name.
        if (const int valve = valves_ ? valves_->Find(attachment) : 0; valve != 0) {
            if (offset < 0 || offset >= kValveFlags) offsetError();
            target = valves_->PassageFlag(valve, offset);
        } else if (const int unit = sys_ ? sys_->FindUnit(attachment) : 0; unit != 0) {
            const TopologyUnit& u = sys_->units[unit];
            CUnit* family = u.type >= 1 && u.type <= kTypeCount ? families_[u.type] : nullptr;
            // Without a family the span is empty, and every offset fails the size test below.
            const std::span<std::uint8_t> bytes =
                family ? family->ParameterRecord(u.position) : std::span<std::uint8_t>{};
            const int at = kSwitchBytes + offset;
            // Offset 3 means byte 15 and needs a record of at least 16 bytes; a negative offset
            // would land ahead of the switch bytes.
            if (offset < 0 || static_cast<std::size_t>(at) >= bytes.size()) offsetError();
            target = &bytes[at];
        } else if (!attachment.empty() && attachment.front() == '-') {
            target = &ownBytes[i];
        } else {
            ThrowLoadError("开关%s的附加物%s错误!", std::string(name).c_str(),
                           std::string(attachment).c_str());
        }
        rec[i].target = target;
        *target = static_cast<std::uint8_t>(initial); // its low byte
    });
}

} // namespace kestro
