/ Component data of the column exercise: methanol, water and the nitrogen that blankets the cold
/ column and pads its top (the data of the demo plant, demo.bas).
/ Sources: Mw, Tc, Pc and the acentric factor omega from Poling, Prausnitz and O'Connell, "The
/ Properties of Gases and Liquids", 5th ed., appendix A; liquid molar volumes from the densities
/ at 20 C (nitrogen: at its normal boiling point); heat capacities at 25 C and heats of
/ vaporisation at the normal boiling point from the NIST Chemistry WebBook.
/ a = ln(Pc / 101.325) / (Tc / Tb - 1): the ratio K = (Pc / P) exp(a (1 - Tc / T)) is 1 at the
/ normal boiling point Tb, so that each pure component boils where it should (the earlier
/ a = 5.373 (1 + omega) put water's boiling point 2.3 K low); the liquid's non-ideality comes
/ from the activity model in activity.dat. Enthalpies H = a + b T, kJ/kmol, liquid from 0 at
/ 0 K, vapour aV = dHvap(Tb) + (CpL - CpV) Tb:
/   METHANOL  omega 0.565  Tb 337.85 K  dHvap 35210 kJ/kmol
/   WATER     omega 0.345  Tb 373.15 K  dHvap 40660 kJ/kmol
/   NITROGEN  omega 0.037  Tb  77.35 K  dHvap  5570 kJ/kmol (CpL taken equal to CpV: dissolved gas)
/ name     Mw      -  v       Tc     Pc     -  -  a      CpL   -  aL bL    -  CpV   -  aV     bV    -
3
METHANOL   32.042  0  0.0405  512.6  8097   0  0  8.470  81.1  0  0  81.1  0  44.1  0  47710  44.1  0
WATER      18.015  0  0.01807 647.1  22064  0  0  7.333  75.3  0  0  75.3  0  33.6  0  56220  33.6  0
NITROGEN   28.014  0  0.0348  126.2  3394   0  0  5.560  29.1  0  0  29.1  0  29.1  0  5570   29.1  0
$END
