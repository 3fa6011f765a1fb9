/*
 * Builds the model's topology from a text file that holds a title, then one unit per line until a
 * "$" line. ReadTopology hands each unit line to ReadUnitLine, which checks it, numbers the unit
 * and links its streams; a check listing follows at the end. AttachFamilies has to run afterwards,
 * since it passes the per-type counters and index lists filled here on to the family objects. Unit
 * and stream numbers start at 1, so that 0 can mean none.
 */
#include "engine/core/topology.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/load_error.h"
#include "engine/core/tokens.h"
#include "engine/core/unit.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestro {

namespace {

constexpr int kMaxUnitName = sizeof(TopologyUnit::name) - 1;   // 12
constexpr int kMaxStreamName = sizeof(StreamRecord::name) - 1; // 15

void ThrowNameTooLong(const TokenReader& in, const std::string& name, int max) {
    ThrowLoadError("文件%s(第%d行)中的名字%s太长(最多%d个字符)!", in.fileName().c_str(),
                   in.lineNumber(), name.c_str(), max);
}

void ReadUnitLine(Model& model, const TokenReader& in) {
    CSys& sys = model.sys;
    CStrm& streams = model.streams;
    const char* file = in.fileName().c_str();
    const std::string keyword(in.word(1));
    const std::string name(in.word(2));

    const int type = sys.FindType(keyword);
    if (type == 0)
        ThrowLoadError("文件%s中种类名称错误:%s(第%d行)!", file, keyword.c_str(), in.lineNumber());

    // "NODE N1 +S1 -S2" has four words and so two streams. The keyword is checked before this, so
    // an unknown type is an error even on a line without streams.
    const int streamCount = in.count() - 2;
    if (streamCount <= 0) return; // a unit without streams does not exist
    if (streamCount > kUnitStrm)
        ThrowLoadError("文件%s(第%d行)中%s(%s)的物流数目大于UNIT_STRM(%d)", file, in.lineNumber(),
                       name.c_str(), keyword.c_str(), kUnitStrm);
    if (name.size() > static_cast<std::size_t>(kMaxUnitName))
        ThrowNameTooLong(in, name, kMaxUnitName);

    // The count is tested first, so words 3 and 4 exist when their signs are looked at.
    if (type == sys.FindType("NODE") &&
        (streamCount < 2 || in.word(3).front() != '+' || in.word(4).front() != '-'))
        ThrowLoadError(
            "文件%s(第%d行)中%s的物流顺序错误!\n正确顺序应当是: NODE %s +流入物流 -流出物流 ...",
            file, in.lineNumber(), name.c_str(), name.c_str());

    if (sys.FindUnit(name) != 0)
        ThrowLoadError("文件%s(第%d行)中对%s进行了多次定义!", file, in.lineNumber(), name.c_str());

    // Both limits are tested before either counter moves, because the new numbers index the tables
    // directly.
    if (sys.unitCount + 1 > kMaxUnit)
        ThrowLoadError("文件%s中设备种类数目大于>MAX_UNIT(%d)!", file, kMaxUnit);
    if (sys.typeCounters[type] + 1 > kMostUnit)
        ThrowLoadError("文件%s中设备%s大于MOST_UNIT!", file, keyword.c_str());
    // u counts units of all types, position those of this type. If the third unit of the file is
    // the second of its type, units[3].position is 2 and typeIndex[type][2] is 3, so each table
    // leads back to the other.
    const int u = ++sys.unitCount;
    const int position = ++sys.typeCounters[type];
    TopologyUnit& unit = sys.units[u];
    // The length was checked above, so the result needs no test.
    CopyName(unit.name, sizeof unit.name, name);
    unit.type = static_cast<std::int16_t>(type);
    unit.position = static_cast<std::int16_t>(position);
    unit.streamCount = static_cast<std::int16_t>(streamCount);
    sys.typeIndex[type][position] = static_cast<std::int16_t>(u);

    for (int j = 0; j < streamCount; ++j) {
        const std::string_view word = in.word(3 + j);
        const std::string streamName(word.substr(1));
        if (streamName.size() > static_cast<std::size_t>(kMaxStreamName))
            ThrowNameTooLong(in, streamName, kMaxStreamName);
        // The first unit that names a stream creates it; the unit at its other end finds it again
        // by name.
        int k = streams.FindStream(streamName);
        if (k == 0) k = streams.AppendStream(streamName);

        const char sign = word.front();
        if (sign != '+' && sign != '-')
            ThrowLoadError("文件%s中的物流(%s)前没有'+/-'!", file, std::string(word).c_str());
        StreamRecord& stream = streams[k];
        // Seen from the unit, '-' is an outflow, so the unit is the stream's source. For stream 5
        // running from unit 2 to unit 3, from is 2 and to is 3, while unit 2 stores -5 and unit 3
        // stores 5. An end that is not 0 is already taken.
        if (sign == '-') {
            if (stream.from != 0)
                ThrowLoadError("文件%s中的物流%s来自两个设备!", file, streamName.c_str());
            stream.from = static_cast<std::int16_t>(u);
            unit.streams[j] = static_cast<std::int16_t>(-k);
        } else {
            if (stream.to != 0)
                ThrowLoadError("文件%s中的物流%s进入两个设备!", file, streamName.c_str());
            stream.to = static_cast<std::int16_t>(u);
            unit.streams[j] = static_cast<std::int16_t>(k);
        }
    }
}

void WriteListing(const Model& model) {
    const CSys& sys = model.sys;
    const CStrm& streams = model.streams;
    std::FILE* out = std::fopen(sys.Resolve("pmpm.out").c_str(), "w");
    if (out == nullptr) return; // only a check listing: the load goes on without it
    std::fprintf(out, "\n%s\n\n", sys.title);
    for (int u = 1; u <= sys.unitCount; ++u) {
        const TopologyUnit& unit = sys.units[u];
        std::fprintf(out, "%6.6s %-12.12s ", kTypeKeywords[unit.type], unit.name);
        for (int j = 0; j < unit.streamCount; ++j) {
            const int k = unit.streams[j];
            std::fprintf(out, " %c%-10s", k > 0 ? '+' : '-', streams[std::abs(k)].name);
        }
        std::fputs("\n", out);
    }
    std::fputs("$STREAM\n", out);
    // A stream with an open end has 0 there and prints the name held in units[0].
    for (int k = 1; k <= streams.count; ++k)
        std::fprintf(out, "%4d %16.16s      from  %12.12s   to   %12.12s\n", k, streams[k].name,
                     sys.units[streams[k].from].name, sys.units[streams[k].to].name);
    std::fputs("$END", out);
    std::fclose(out);
}

} // namespace

void ReadTopology(Model& model) {
    CSys& sys = model.sys;
    const char* fileName = sys.FileName(kProcessFile);
    std::FILE* file = platform::OpenRegularForReading(sys.Resolve(fileName));
    if (file == nullptr) ThrowLoadError("无法打开文件%s!", fileName);
    // TokenReader does not own the file, and a load error leaves this function as an exception;
    // the destructor closes the file on either way out.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};

    TokenReader in(file, fileName);
    bool titleRead = false;
    while (in.Next()) {
        if (in.count() == 0 || in.IsComment()) continue;
        // Tested before the section mark, so a first line that begins with "$" is taken as the
        // title and does not end the reading.
        if (!titleRead) {
            // The title is display text of a fixed field: a longer one keeps its first characters.
            CopyText(sys.title, sizeof sys.title, in.rest(1));
            titleRead = true;
            continue;
        }
        if (in.IsSectionMark()) break;
        ReadUnitLine(model, in);
    }
    WriteListing(model);
}

void AttachFamilies(Model& model, const std::array<CUnit*, kTypeCount + 1>& families,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    CSys& sys = model.sys;
    for (int type = 1; type <= kTypeCount; ++type) {
        CUnit* family = families[type];
        if (family == nullptr) {
            // Without a family object a used type would vanish from the model unnoticed.
            if (sys.typeCounters[type] > 0)
                ThrowLoadError("设备%s的种类%s尚无模型!", sys.units[sys.typeIndex[type][1]].name,
                               kTypeKeywords[type]);
            continue;
        }
        // count has to be set first because CUnit::Attach sizes its records from it. The index
        // list must stay in place afterwards, since the family keeps the pointer.
        family->count = sys.typeCounters[type];
        family->Attach(sys.units, sys.typeIndex[type].data(), regulators, manuals, gauges);
    }
}

} // namespace kestro
