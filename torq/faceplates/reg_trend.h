#pragma once
// CRegTrend: the regulator faceplate's small trend of PV, SV and MV over the last ten minutes,
// drawn from the station's recent history of every regulator. PV and SV are shown on the
// regulator's range lo..hi, MV on 0..1, so all three share the faceplate's 0 to 100 % scale.
// The history is the station's (ShareRegulatorHistory); without one the trend stays empty.

#include <QTimer>
#include <QWidget>

#include "torq/trends/trend_history.h"

namespace kestro::link {
class StationClient;
}

namespace kestro::torq {

// Makes `history` the recent history of the regulators of `client` (nullptr forgets it). The
// history must outlive every faceplate of the client.
void ShareRegulatorHistory(const link::StationClient& client, const CTrendHistory* history);
const CTrendHistory* RegulatorHistoryOf(const link::StationClient& client);

class CRegTrend : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 96;   // pixels below the faceplate's scale
    static constexpr int kSeconds = 600; // ten minutes shown
    static constexpr QRgb kPvColour = 0x00FF00, kSvColour = 0x50A0FF, kMvColour = 0xE68C00;

    CRegTrend(const link::StationClient& client, int index, QWidget* parent = nullptr);
    // The trend as shown (also for tests).
    QImage Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const link::StationClient& client_;
    int index_;
    QTimer timer_;
};

} // namespace kestro::torq
