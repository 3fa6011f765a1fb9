# 甲醇-水精馏塔T101冷态开车(参考操作)
# The column's reference start-up from cold, one kestro-ctl command a line ("wait MINUTES" and
# "wait TAG >|< VALUE [MINUTES]" in simulated minutes). Each controller goes to automatic near
# its process value and its set value moves from there.
cmd 1 1                   # as fast as possible
# 1. Cooling water: the block valve open; the top pressure under control (its cooling water and,
#    once that is fully open, the vent).
set HC111 1
set PIC102.SV 101.3
mode PIC102 auto
wait 0.1
set PIC102.SV 102.5
# 2. Fill: feed onto tray 10 through the cold preheater until the column's bottom holds 50 %
#    (the reboiler's circulation fills from the sump by itself).
set FIC101.SV 0
mode FIC101 auto
wait 0.1
set FIC101.SV 50
wait LIC108.PV > 60 120
set FIC101.SV 20
# 3. Heat: steam into the reboiler in steps; the feed goes on at 20 kmol/h, for the boiling
#    carries the liquid up into the trays and the condenser drum.
on XS109
set FIC109.SV 0
mode FIC109 auto
wait 0.1
set FIC109.SV 15
wait 10
set FIC109.SV 30
wait 10
set FIC109.SV 45
# 4. Total reflux: once the condenser drum holds 30 %, the reflux pump on and the reflux in
#    cascade under the drum level; the distillate and the bottoms stay shut; the feed stops
#    once the column's bottom holds 70 % again.
wait LIC105.PV > 30 120
on XS104
set FIC104.SV 0
mode FIC104 auto
wait 0.1
set LIC105.SV 30
mode LIC105 auto
wait 0.1
set LIC105.SV 40
mode FIC104 cas
wait LIC108.PV > 70 120
set FIC101.SV 0
wait AI105 > 97 240       # the top rich in methanol
# 5. Feed and product draws: the bottoms under the column's bottom level, the preheater, the
#    feed, the distillate at 14 kmol/h (the reflux stays under the drum level).
set LIC108.SV 80
mode LIC108 auto
wait 0.1
set LIC108.SV 50
set TIC101.SV 40
mode TIC101 auto
wait 0.1
set TIC101.SV 70
set FIC101.SV 50
on XS105
set FIC105.SV 0
mode FIC105 auto
wait 0.1
set FIC105.SV 7
wait 5
set FIC105.SV 14
wait 90                   # settle
on stop                   # confirm the steady state
