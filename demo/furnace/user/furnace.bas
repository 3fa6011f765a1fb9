/ Components of the fired heater exercise: the fuel gas and air with their combustion
/ products, and the toluene hydrodealkylation (C7H8 + H2 -> C6H6 + CH4) of the process side.
/ Sources: Mw, Tc, Pc and the acentric factor omega from Poling, Prausnitz and O'Connell, "The
/ Properties of Gases and Liquids", 5th ed., appendix A; liquid molar volumes from the densities
/ at 20 C (the gases: at their normal boiling points); ideal-gas heat capacities at 25 C and
/ heats of vaporisation at the normal boiling point from the NIST Chemistry WebBook.
/ a = 5.373 (1 + omega); H = a + b T, kJ/kmol, liquid from 0 at 0 K, vapour
/ aV = dHvap(Tb) + (CpL - CpV) Tb; for the permanent gases CpL is taken equal to CpV.
/   TOLUENE  Tb 383.8 K dHvap 33180   BENZENE Tb 353.2 K dHvap 30720   WATER Tb 373.15 K dHvap 40660
/ name     Mw      -  v       Tc     Pc     -  -  a      CpL   -  aL bL    -  CpV   -  aV     bV    -
8
METHANE    16.043  0  0.0379  190.6  4599   0  0  5.432  35.7  0  0  35.7  0  35.7  0  8190   35.7  0
OXYGEN     31.999  0  0.0280  154.6  5043   0  0  5.491  29.4  0  0  29.4  0  29.4  0  6820   29.4  0
NITROGEN   28.014  0  0.0348  126.2  3394   0  0  5.573  29.1  0  0  29.1  0  29.1  0  5570   29.1  0
CO2        44.010  0  0.0400  304.1  7374   0  0  6.577  37.1  0  0  37.1  0  37.1  0  16700  37.1  0
WATER      18.015  0  0.01807 647.1  22064  0  0  7.227  75.3  0  0  75.3  0  33.6  0  56220  33.6  0
HYDROGEN   2.016   0  0.0286  33.2   1313   0  0  4.212  28.8  0  0  28.8  0  28.8  0  900    28.8  0
TOLUENE    92.141  0  0.1065  591.8  4108   0  0  6.781  157.1 0  0  157.1 0  103.7 0  53675  103.7 0
BENZENE    78.114  0  0.0889  562.2  4895   0  0  6.501  136.0 0  0  136.0 0  82.4  0  49652  82.4  0
$END
