# 甲醇-水精馏塔T101冷态开车(参考操作)
# The column's reference start-up from cold, one kestro-ctl command a line ("wait MINUTES" and
# "wait TAG >|< VALUE [MINUTES]" in simulated minutes). Each controller goes to automatic at its
# process value and its set value moves from there.
cmd 1 1                   # as fast as possible
# 1. Cooling water on the condenser; the top pressure under control (the nitrogen pad).
set HC111 1
set PIC102.SV 101.3
mode PIC102 auto
wait 0.1
set PIC102.SV 104.5
# 2. Fill: feed onto tray 10 through the cold preheater; the column's bottom level passes the
#    liquid on into the reboiler until it holds 50 %.
set FIC101.SV 0
mode FIC101 auto
wait 0.1
set FIC101.SV 50
wait LIC106.PV > 30 60
set LIC106.SV 30
mode LIC106 auto
wait 0.1
set LIC106.SV 50
wait LIC108.PV > 50 120
set FIC101.SV 0
# 3. Heat: steam into the reboiler, the reboiler's level held by its own outflow shut.
on XS109
set FIC109.SV 0
mode FIC109 auto
wait 0.1
set FIC109.SV 15
wait 10
set FIC109.SV 30
wait 10
set FIC109.SV 45
# 4. Total reflux: once the condenser drum holds 30 %, the reflux pump on, the reflux under
#    the drum level (cascade); the distillate stays shut.
wait LIC105.PV > 30 120
on XS104
set FIC104.SV 0
mode FIC104 auto
wait 0.1
set LIC105.SV 30
mode LIC105 auto
wait 0.1
set LIC105.SV 50
mode FIC104 cas
wait AI105 > 97 240       # the top rich in methanol
wait 30
# 5. Feed and product draws: the preheater, the feed, the reflux at its own set value, the
#    distillate under the drum level, the bottoms under the reboiler level.
set TIC101.SV 40
mode TIC101 auto
wait 0.1
set TIC101.SV 70
set FIC101.SV 50
mode FIC104 auto
set FIC104.SV 25
on XS105
set LIC108.SV 50
mode LIC108 auto
wait 120                  # settle
on stop                   # confirm the steady state
