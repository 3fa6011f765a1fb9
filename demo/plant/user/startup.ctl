# Reference start-up of the demo plant from cold, as demo/README.md describes it: the commands of
# kestro-ctl, "wait MINUTES" and "wait TAG >|< VALUE [MINUTES]" in simulated minutes.
# Each controller goes to automatic at its process value (a switch more than 10 % away from the
# set value is deducted) and a tenth of a minute later its set value moves from there.
cmd 1 1                   # as fast as possible until the feed flows
on ILK101                 # interlock in service
set LIC100.SV 14.3        # the feed tank's heel: 0.4 m of 2.8 m
mode LIC100 auto
wait 0.1
set LIC100.SV 50          # fill the feed tank
wait LI100 > 0.21 60      # above the pump's start level
on XS101                  # feed pump on against its shut discharge valve
wait 0.1
set HC101 1
set FIC101.SV 0
mode FIC101 auto
wait 0.1
set FIC101.SV 25
wait 2
set FIC101.SV 50
wait FIC101.PV > 45 10    # the feed flows
cmd 1 7                   # from here at real time
wait TIC105.PV > 30 10    # the drum warms up from 25 C as the feed comes in
set TIC105.SV 31
mode TIC105 auto          # no steam yet: its output stays shut below the drum temperature
set PIC102.SV 110
wait PIC102.PV > 100 10
mode PIC102 auto
wait 0.1
set PIC102.SV 130
wait 2
set PIC102.SV 150
set HC108 1               # condenser drum: cooling water block valve, purge, pressure and level
set HC109 1
set PIC108.SV 105
mode PIC108 auto
wait 0.1
set PIC108.SV 120
set LIC109.SV 10          # the condenser drum's 0.2 m of 2.0 m
mode LIC109 auto
wait 0.1
set LIC109.SV 50
set TIC106.SV 40          # preheater
wait TIC106.PV > 36 10
mode TIC106 auto
wait 0.1
set TIC106.SV 55
wait 3
set TIC106.SV 70
wait LI103 > 0.5 60       # drum level
set HC107 1               # product cooler's cooling water before the steam
on XS105
wait LI103 > 0.72 60      # about 45 % of the liquid space
set FIC104.SV 0           # no bottoms flow yet
mode FIC104 cas           # the bottoms: flow under the level (its set value the level's output)
wait 0.1
set LIC103.SV 46
mode LIC103 auto
wait 0.1
set LIC103.SV 50
set TIC105.SV 60          # heat up slowly: 40 to 90 C in no less than 10 minutes
wait 6
set TIC105.SV 70
wait 6
set TIC105.SV 80
wait 6
set TIC105.SV 90
wait 6
set TIC105.SV 98
wait 180                  # settle
on stop                   # confirm the steady state
