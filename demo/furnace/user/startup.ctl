# 加热炉H201-反应器R201冷态开车(参考操作)
# The fired heater's reference start-up from cold, one kestro-ctl command a line.
# 1. Air first: forced-draft fan, air register and stack damper open; cooling water on; the
#    feed through the cold coils (no firing without process flow).
on XS203
set HC202 0.5
set HC204 1
set HC208 1
set FIC205.MV 0.28
wait FIC205.PV > 570 10
mode FIC205 auto
# 2. Purge at the firing rate of air (the cold stack draws nothing: more air would put the
#    firebox under pressure): until FQ202 has passed 320 kmol, more than three firebox volumes.
wait FQ202 > 320 120
# 3. Ignition: the fuel valve at 15 %, the first burner's igniter, then the fuel block (never
#    fuel into the firebox before the igniter).
set TIC201.MV 0.15
on BS201
wait 0.1
on XS205
# 4. Heating: the outlet temperature controller to automatic near 300 C, then 100 C every
#    20 minutes up to 600 C.
wait TIC201.PV > 280 30
set TIC201.SV 300
mode TIC201 auto
wait 20
set TIC201.SV 400
wait 20
set TIC201.SV 500
wait 20
set TIC201.SV 600
wait 20
# 5. Settle for an hour, then confirm the steady state.
wait 60
on stop
