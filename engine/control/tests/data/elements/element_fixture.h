#pragma once
// A small model built by hand for the element tests: one component, streams added by name, unit
// families of the test's own (one with 32-byte parameter records and a HOLDUP quantity, the
// others empty), a model folder in a temporary directory, and sections read from memory.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/control/elements.h"
#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/core/model.h"
#include "engine/core/tests/support/model_text.h"
#include "engine/core/tokens.h"
#include "engine/core/unit.h"
#include "platform/text.h"

namespace kestro::testing_elements {

// A family whose units keep a 32-byte parameter record (switch bytes from byte 12) and a
// holdup; each line of its section names a unit by its first word.
class RecordFamily : public CUnit {
public:
    static constexpr std::size_t kRecordBytes = 32;
    using CUnit::CUnit;

    void ReadParameters(TokenReader& in, std::uint8_t* defined) override {
        ForEachSectionLine(in, [&](TokenReader& line) {
            const int i = FindUnit(line.word(1));
            defined[i != 0 ? topologyNumber(i) : 0] += 1;
        });
    }
    void Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                CReg* regulators, CManu* manuals, CGaug* gauges) override {
        records.assign(static_cast<std::size_t>(count) + 1, {});
        holdup.assign(static_cast<std::size_t>(count) + 1, 0);
        CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
    }
    std::span<std::uint8_t> ParameterRecord(int i) override { return records[i]; }
    const double* UnitQuantity(int i, std::string_view quantity) const override {
        return quantity == "HOLDUP" ? &holdup[i] : nullptr;
    }

    std::vector<std::array<std::uint8_t, kRecordBytes>> records;
    std::vector<double> holdup; // kmol
};

// A family without parameter records or quantities.
class EmptyFamily : public RecordFamily {
public:
    using RecordFamily::RecordFamily;
    std::span<std::uint8_t> ParameterRecord(int) override { return {}; }
    const double* UnitQuantity(int, std::string_view) const override { return nullptr; }
};

constexpr int kRecordType = 7; // "DTANK"

// The model, its 33 families (type 7 keeps records) and the control elements, in a model folder
// of its own that is removed at the end.
class ElementModel {
public:
    ElementModel() {
        char pattern[] = "/tmp/kestro-elements-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = made;
        model.sys.modelDir = folder;
        SetUnitFileName("test.unt");

        model.basic.NC = 1;
        model.basic.components.assign(1, Component{});
        Component& w = model.basic.components[0];
        std::strcpy(w.name, "WATER");
        w.Mw = 18.015; // kg/kmol
        w.v = 0.018;   // m3/kmol

        for (int type = 1; type <= kTypeCount; ++type) {
            if (type == kRecordType)
                owned[type] = std::make_unique<RecordFamily>(model, type);
            else
                owned[type] = std::make_unique<EmptyFamily>(model, type);
            families[type] = owned[type].get();
        }
    }
    ~ElementModel() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ElementModel(const ElementModel&) = delete;
    ElementModel& operator=(const ElementModel&) = delete;

    void SetUnitFileName(const char* name) {
        auto& entry = model.sys.fileNames[kUnitFile];
        entry.fill(0);
        std::strncpy(entry.data(), name, entry.size() - 1);
    }

    // A liquid water stream at 300 K and 200 kPa; returns its number.
    int AddStream(const char* name) {
        const int k = model.streams.AppendStream(name);
        StreamRecord& r = model.streams[k];
        r.Pfr = r.Pto = 200; // kPa
        r.Fmax = 1e16;
        for (ValueSet& s : r.set) {
            s.T = 300; // K
            s.P = 200;
            s.x[0] = 1;
        }
        r.Mw = 18.015;
        return k;
    }

    // Places a unit of type `type` in the topology (before Attach).
    int AddUnit(int type, const char* name) {
        const int n = ++model.sys.unitCount;
        TopologyUnit& u = model.sys.units[n];
        std::strcpy(u.name, name);
        u.type = static_cast<std::int16_t>(type);
        u.position = ++model.sys.typeCounters[type];
        model.sys.typeIndex[type][u.position] = static_cast<std::int16_t>(n);
        return n;
    }

    // Gives every family its units and links the valves and switches, as the load does.
    void Attach() {
        for (int type = 1; type <= kTypeCount; ++type) {
            families[type]->count = model.sys.typeCounters[type];
            families[type]->Attach(model.sys.units, model.sys.typeIndex[type].data(),
                                   &elements.regulators, &elements.manuals, &elements.gauges);
        }
        elements.switches.Link(&model.sys, &elements.valves, families);
        elements.valves.Link(&model, &elements.regulators, &elements.manuals);
    }

    void WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    RecordFamily& recordFamily() { return static_cast<RecordFamily&>(*families[kRecordType]); }

    std::filesystem::path folder;
    Model model;
    ControlElements elements{model};
    std::array<std::unique_ptr<CUnit>, kTypeCount + 1> owned;
    std::array<CUnit*, kTypeCount + 1> families{};
};

// Sections held in memory and load-error texts come from the engine's shared test support.
using MemorySection = testing_support::MemoryFile;
using testing_support::LoadErrorText;

} // namespace kestro::testing_elements
