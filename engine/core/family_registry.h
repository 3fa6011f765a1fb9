#pragma once
// The registry of the unit families: one row per unit-type keyword, in type-number order. Every
// name of a family derives from it: the type numbers (unit_type::DTANK ...), kTypeCount, the
// keyword table kTypeKeywords and its lookup TypeNumber(), and the factory of the family table
// (engine/core/families.cpp), which builds the class of each row.
//
// A row is ROW(number, KEYWORD, Class). Class is the family's class (its file pair defines
// MakeFamily<Class> with KESTRO_FAMILY_MAKER, see family_kit.h), CPlaceholderFamily for a
// registration-only type (its units exist and must be defined but never step) or
// CUnbuiltFamily for a type whose model is not built yet (a model that uses it ends its load
// naming the unit and the keyword). Building a family replaces its CUnbuiltFamily.
//
// This header is read by the model core too, which uses the numbers and keywords only: the
// class column is expanded in families.cpp alone, so the core does not depend on the families.

#include <array>
#include <memory>
#include <string_view>

#define KESTRO_FAMILIES(ROW)                                                                       \
    ROW(1, NODE, CNode)                                                                            \
    ROW(2, TDIST, CTdist)                                                                          \
    ROW(3, GHEXC, CGhexc)                                                                          \
    ROW(4, WTANK, CWtank)                                                                          \
    ROW(5, CDTANK, CCondens)                                                                       \
    ROW(6, PDIST, CPlatdist)                                                                       \
    ROW(7, DTANK, CDtank)                                                                          \
    ROW(8, TTANK, CTtank)                                                                          \
    ROW(9, TREAC, CTreac)                                                                          \
    ROW(10, THEAT, CTheat)                                                                         \
    ROW(11, ATANK, CAtank)                                                                         \
    ROW(12, BTANK, CBtank)                                                                         \
    ROW(13, CTANK, CCtank)                                                                         \
    ROW(14, PNODE, CPnode)                                                                         \
    ROW(15, TYPE15, CType15)                                                                       \
    ROW(16, TYPE16, CType16)                                                                       \
    ROW(17, TYPE17, CType17)                                                                       \
    ROW(18, TYPE18, CPlaceholderFamily)                                                            \
    ROW(19, TYPE19, CType19)                                                                       \
    ROW(20, TYPE20, CPlaceholderFamily)                                                            \
    ROW(21, TYPE21, CPlaceholderFamily)                                                            \
    ROW(22, TYPE22, CPlaceholderFamily)                                                            \
    ROW(23, TYPE23, CPlaceholderFamily)                                                            \
    ROW(24, TYPE24, CPlaceholderFamily)                                                            \
    ROW(25, TYPE25, CPlaceholderFamily)                                                            \
    ROW(26, TYPE26, CPlaceholderFamily)                                                            \
    ROW(27, TYPE27, CPlaceholderFamily)                                                            \
    ROW(28, TYPE28, CPlaceholderFamily)                                                            \
    ROW(29, TYPE29, CPlaceholderFamily)                                                            \
    ROW(30, TYPE30, CPlaceholderFamily)                                                            \
    ROW(31, TYPE31, CPlaceholderFamily)                                                            \
    ROW(32, TYPE32, CPlaceholderFamily)                                                            \
    ROW(33, SHEXC, CShexc)

namespace kestro {

class CUnit;
class Model;

// The unit-type numbers by keyword: unit_type::DTANK is 7.
namespace unit_type {
#define KESTRO_TYPE_NUMBER(number, keyword, family) keyword = number,
enum : int { KESTRO_FAMILIES(KESTRO_TYPE_NUMBER) };
#undef KESTRO_TYPE_NUMBER
} // namespace unit_type

#define KESTRO_ONE_ROW(number, keyword, family) +1
inline constexpr int kTypeCount = 0 KESTRO_FAMILIES(KESTRO_ONE_ROW); // unit types 1..33
#undef KESTRO_ONE_ROW

// The unit-type keywords by type number; entry 0 is "N.A.".
#define KESTRO_TYPE_KEYWORD(number, keyword, family) #keyword,
inline constexpr std::array<const char*, kTypeCount + 1> kTypeKeywords = {
    "N.A.", KESTRO_FAMILIES(KESTRO_TYPE_KEYWORD)};
#undef KESTRO_TYPE_KEYWORD

// The rows stand in type-number order, numbered 1..kTypeCount without a gap.
#define KESTRO_ROW_NUMBER(number, keyword, family) number,
inline constexpr bool kRowsInOrder = [] {
    constexpr int numbers[] = {KESTRO_FAMILIES(KESTRO_ROW_NUMBER)};
    for (int i = 0; i < kTypeCount; ++i)
        if (numbers[i] != i + 1) return false;
    return true;
}();
#undef KESTRO_ROW_NUMBER
static_assert(kRowsInOrder, "the family rows must be numbered 1, 2, 3 ... in order");

// Type number of a keyword (exact, case-sensitive comparison), 0 if none.
constexpr int TypeNumber(std::string_view keyword) {
    for (int type = 1; type <= kTypeCount; ++type)
        if (keyword == kTypeKeywords[type]) return type;
    return 0;
}

// Builds the family object of a row; each family class defines its own (KESTRO_FAMILY_MAKER).
// type is the row's number (the placeholder classes serve several rows).
template <class Family> std::unique_ptr<CUnit> MakeFamily(Model& model, int type);

} // namespace kestro
