#pragma once
// CBasic: the component table and the property routines. Temperatures K, pressures kPa,
// enthalpies kJ/kmol, compositions are arrays of NC mole fractions (component 0..NC-1).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

constexpr int kMaxComponents = 100;

struct Component {
    char name[24] = {}; // at most 23 characters
    double Mw = 0;      // molar mass, kg/kmol
    double word3 = 0;   // kept, unused
    double v = 0;       // liquid molar volume, m3/kmol
    double Tc = 0;      // critical temperature, K
    double Pc = 0;      // critical pressure, kPa
    double word7 = 0, word8 = 0;
    double a = 0;   // exponent coefficient of the equilibrium-ratio correlation
    double CpL = 0; // liquid heat capacity, kJ/(kmol K)
    double word11 = 0;
    double aL = 0; // liquid enthalpy at 0 K, kJ/kmol
    double bL = 0; // liquid enthalpy slope, kJ/(kmol K)
    double word14 = 0;
    double CpV = 0; // vapour heat capacity, kJ/(kmol K)
    double word16 = 0;
    double aV = 0; // vapour enthalpy at 0 K, kJ/kmol
    double bV = 0; // vapour enthalpy slope, kJ/(kmol K)
    double word19 = 0;
};

class CBasic {
public:
    // Reads the component table; displayName (GBK) is the file name used in messages.
    // Throws LoadError, also for a property beyond reason (its range in basic.cpp), naming the
    // line, the component and the property.
    void ReadBasic(const std::filesystem::path& file, std::string_view displayName);

    // The optional activity model of the plant, the model folder's "activity.dat" (read after
    // the component table): Wilson's equation for the liquid's activity coefficients, which
    // then multiply the equilibrium ratios of the flash, bubble, dew and pressure-enthalpy
    // routines and of the vessels. Without the file every coefficient is 1 and the ratios are
    // exactly those of K(c, P, T). Format: "/" comment lines, then one line a component pair
    //   WILSON  NAME_I  NAME_J  A_ij  A_ji
    // with Lambda_ij = (v_j / v_i) exp(-A_ij / T) (A in K, v the liquid molar volumes of the
    // table); pairs not named have Lambda_ij = Lambda_ji = 1 (no interaction). A file that
    // does not exist is no error. Throws LoadError for a bad line, naming file and line.
    static constexpr const char* kActivityFile = "activity.dat";
    void ReadActivity(const std::filesystem::path& file, std::string_view displayName);
    bool hasActivity() const { return !wilsonA_.empty(); }
    // Activity coefficients of the liquid x at T into gamma (1 without the activity model).
    void Gamma(double T, const double* x, double* gamma) const;

    int NC = 0;
    std::vector<Component> components; // NC entries

    double Mw(const double* x) const;
    double Mw(double* x, int toMass) const;
    double MoleFromMass(double* w, int convert) const;
    double vL(const double* x) const;
    double H(double T, const double* x, int phase) const;
    double TfromH(double H, const double* x, int phase) const;
    double Cp(const double* x, int phase) const;
    double Latent(double T, const double* x) const;
    // (Pc / P) exp(a (1 - Tc / T)) of component c (0..NC-1), at most 1e50; P and T below 1e-32
    // are taken as 1e-32. 0 for c out of range.
    double K(int c, double P, double T) const;
    double Normalise(double* x) const;
    // As Normalise, but amounts that sum to nothing (an empty holdup) take the composition
    // `keep` instead of equal fractions: an empty unit goes on showing what it last held.
    double NormaliseOr(double* x, const double* keep) const;
    double H2(double P, double T, const double* z, double V) const;
    // Isothermal flash; returns V, fills x and y.
    double Flash(double P, double T, const double* z, double V, double* x, double* y) const;
    // Enthalpy of z at equilibrium at P and T (an isothermal flash from the start V), kJ/kmol.
    double FlashH(double P, double T, const double* z, double V) const;
    // Bubble point (dew = 0) or dew point (dew != 0) temperature from the start T.
    double BubbleDew(double P, const double* z, double T, double* out, int dew) const;
    int SinglePhase(double P, double H, const double* z, int phase) const;
    // Returns T; V is the start value on entry and the result on return.
    double PHFlash(double P, double H, const double* z, double T, double& V, double* x,
                   double* y) const;
    // The temperature (K) at which z splits with vapour fraction V at P, searched from T within
    // 1..1e4 K; fills the phase compositions x and y.
    double TatV(double P, double V, const double* z, double T, double* x, double* y) const;
    // Component number 1..NC (case-insensitive), 0 if none.
    int FindComponent(std::string_view name) const;
    // K(c, P, T) for every component into K, 0 where z_c is not positive; with the activity
    // model each times the activity coefficient in the liquid z.
    void Ratios(double P, double T, const double* z, double* K) const;

private:
    // Ratios as above, the activity coefficients taken in the liquid x.
    void RatiosIn(double P, double T, const double* z, const double* x, double* K) const;
    // The flash for given ratios K; returns V, fills x and y.
    double FlashWith(const double* z, const double* K, double V, double* x, double* y) const;
    // Wilson's A_ij, K, and whether the pair was given, NC x NC row by row; empty without the
    // activity model.
    std::vector<double> wilsonA_;
    std::vector<unsigned char> wilsonGiven_;

    // Components the routines work on: NC, bounded by the table and kMaxComponents.
    int Count() const;
};

} // namespace kestro
