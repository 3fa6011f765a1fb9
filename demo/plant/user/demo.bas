/ Component data: name Mw - v Tc Pc - - a CpL - aL bL - CpV - aV bV -
/ Mw kg/kmol, v m3/kmol, Tc K, Pc kPa, Cp kJ/(kmol K), enthalpies H = a + b T in kJ/kmol
2
WATER    18.015 0 0.0180 647.1 22064 0 0 7.227 75.3 0 0 75.3 0 33.6 0 56210 33.6 0
ETHANOL  46.069 0 0.0584 513.9  6148 0 0 8.839 112.4 0 0 112.4 0 65.6 0 55006 65.6 0
$END
