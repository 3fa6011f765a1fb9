# Reference start-up of the demo plant from cold, as demo/README.md describes it: the commands of
# kestro-ctl, "wait MINUTES" and "wait TAG >|< VALUE [MINUTES]" in simulated minutes.
# Each controller goes to automatic at its process value; the set value moves from there.
cmd 1 1                   # as fast as possible until the feed flows
on ILK101                 # interlock in service
set LIC100.SV 15
mode LIC100 auto          # fill the feed tank
set LIC100.SV 50
wait LI100 > 0.21 60      # above the pump's start level
on XS101                  # feed pump on against its shut discharge valve
set HC101 1
set FIC101.SV 5
mode FIC101 auto
set FIC101.SV 50
wait FIC101.PV > 45 10    # the feed flows
cmd 1 7                   # from here at real time
set PIC102.SV 110
mode PIC102 auto
set PIC102.SV 150
set HC108 1               # receiver: coil cooling water, pressure and level
mode PIC108 auto
set LIC109.SV 20
mode LIC109 auto
set LIC109.SV 50
set TIC106.SV 45
mode TIC106 auto          # preheater
set TIC106.SV 70
wait LI103 > 0.5 60       # drum level
set HC107 1               # product cooler's cooling water before the steam
on XS105
set TIC105.SV 60
mode TIC105 auto
wait 4
set TIC105.SV 70          # heat up slowly: 40 to 90 C in no less than 10 minutes
wait 4
set TIC105.SV 80
wait 4
set TIC105.SV 90
wait 4
set TIC105.SV 98
wait LI103 > 0.72 60      # about 45 % of the liquid space
mode LIC103 auto
mode FIC104 cas
wait 180                  # settle
on stop                   # confirm the steady state
