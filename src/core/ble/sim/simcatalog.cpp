// SPDX-License-Identifier: GPL-3.0-or-later

#include "ble/sim/simcatalog.h"

#include <cmath>
#include <numbers>

#include "ble/sim/controllerdevices.h"
#include "ble/sim/sensordevices.h"
#include "ultis/listcambien.h"

namespace dolab::sim {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

/// Small deterministic jitter in [-0.5, 0.5): the same time gives the same value, so runs and
/// tests are reproducible.
double jitter(double seconds, int channel) {
    // Scaling the sine by a large factor and keeping only its fractional part scatters nearby
    // times. The channel term gives each channel its own sequence at the same instant.
    const double x = std::sin(seconds * 12.9898 + channel * 78.233) * 43758.5453;
    // x − floor(x) lies in [0, 1), so the result lies in [−0.5, 0.5); the caller's noise factor
    // then scales it.
    return x - std::floor(x) - 0.5;
}

double wave(double seconds, double periodSeconds) {
    // One full sine cycle per periodSeconds, with values in [−1, 1].
    return std::sin(kTwoPi * seconds / periodSeconds);
}

/// A reading around `base` that drifts with `amplitude` over `periodSeconds`, plus jitter.
Signal drifting(double base, double amplitude, double periodSeconds, double noise) {
    return [=](int channel, double t) {
        // For Temp (25, 3, 120, 0.05) at t = 30 s the wave is at its peak, giving 28 plus at most
        // ±0.025.
        return base + amplitude * wave(t, periodSeconds) + noise * jitter(t, channel);
    };
}

// Free flight at 25 m/s: a peak of about 31.9 m at 2.55 s, back to 0 at about 5.1 s, and clamped
// to 0 after that.
double rocketAltitude(double t) { return std::max(0.0, 25.0 * t - 4.9 * t * t); }

Signal signalFor(const QString& key) {
    // Keys are compared exactly; any key not listed here falls through to the zero signal at the
    // end.
    if (key == "Temp") return drifting(25.0, 3.0, 120, 0.05);
    if (key == "Humid") return drifting(60.0, 5.0, 90, 0.2);
    if (key == "Pressure") return drifting(101.3, 0.3, 60, 0.02);
    if (key == "Oxygen") return drifting(20.9, 0.2, 45, 0.02);
    if (key == "CO2") return drifting(450, 40, 80, 3);
    if (key == "SoundI") return drifting(55, 8, 7, 1.5);
    if (key == "PH") return drifting(7.0, 0.3, 50, 0.01);
    if (key == "Salinity") return drifting(3.5, 0.2, 70, 0.01);
    if (key == "DissolveOxy") return drifting(8.0, 0.5, 60, 0.02);
    if (key == "Force") return drifting(0.0, 2.0, 5, 0.02);
    if (key == "Current") return drifting(0.25, 0.02, 30, 0.002);
    if (key == "Voltage") return drifting(3.3, 0.05, 30, 0.005);
    if (key == "Conductivity") return drifting(1200, 50, 60, 2);
    if (key == "Altitude") return drifting(10, 2, 20, 0.05);
    if (key == "Light") return drifting(300, 30, 40, 2);
    if (key == "SGM") return drifting(28, 2, 150, 0.05);
    if (key == "Distance")  // a cart moving to and fro, in cm
        return [](int, double t) { return 100.0 + 50.0 * wave(t, 4); };
    if (key == "V&A")  // mains-like 50 Hz: voltage (channel 0) and current (channel 1)
        return [](int channel, double t) {
            // The current lags the voltage by 30°, with peaks of 12 V and 0.8 A.
            return channel == 0 ? 12.0 * std::sin(kTwoPi * 50 * t)
                                : 0.8 * std::sin(kTwoPi * 50 * t - std::numbers::pi / 6);
        };
    if (key == "QD")  // photo-cell voltage and current, following a slowly changing light
        return [](int channel, double t) {
            const double v = 0.45 + 0.05 * wave(t, 10) + 0.002 * jitter(t, 0);
            // The current is the voltage divided by 250, about 1.8 mA at 0.45 V.
            return channel == 0 ? v : v / 250.0;
        };
    if (key == "Alt_Acc")  // a body bobbing on a spring: altitude and vertical acceleration
        return [](int channel, double t) {
            const double w = kTwoPi / 3;
            // The acceleration is the second derivative of the altitude (−ω² times the swing), so
            // the two channels stay consistent.
            return channel == 0 ? 1.5 + 0.5 * std::sin(w * t) : -0.5 * w * w * std::sin(w * t);
        };
    if (key == "SoundF")  // level in dB (channel 0) and a 1 kHz tone (channel 1)
        return [](int channel, double t) {
            return channel == 0 ? 62.0 + 4.0 * wave(t, 7) + 0.5 * jitter(t, 0)
                                : 1.5 * std::sin(kTwoPi * 1000 * t);
        };
    if (key == "Zelk")  // port code → reading: A1 temperature, A2 humidity, S1 light, …
        return [](int code, double t) {
            switch (code) {
                case 1:
                    return 45.0 + 3.0 * wave(t, 60);
                case 2:
                    return 35.0 + 5.0 * wave(t, 45);
                case 3:
                    return 500.0 + 50.0 * wave(t, 30);
                case 4:
                    return 60.0 + 10.0 * wave(t, 80);
                // Any port code other than 1 to 4 reads 120 ± 20.
                default:
                    return 120.0 + 20.0 * wave(t, 25);
            }
        };
    if (key == "Launch")  // live altitude (channel 0) and the recorded flight (channel 2)
        return [](int channel, double t) {
            // Channels other than 2 give only small noise around zero.
            return channel == 2 ? rocketAltitude(t) : 0.02 * jitter(t, channel);
        };
    if (key == "Car")  // temperature, humidity, light, distance to an obstacle
        return [](int channel, double t) {
            switch (channel) {
                case 0:
                    return 27.0 + 1.5 * wave(t, 120);
                case 1:
                    return 65.0 + 5.0 * wave(t, 90);
                case 2:
                    return 320.0 + 40.0 * wave(t, 40);
                default:
                    return 40.0 + 25.0 * wave(t, 12);
            }
        };
    // Keys with no readings of their own get a constant 0 on every channel.
    return [](int, double) { return 0.0; };  // boards without readings
}

std::unique_ptr<SimDevice> makeDevice(const QString& key, QString id) {
    // Every device is named after its key, for example "Temp-SIM1".
    const QString name = key + QStringLiteral("-SIM1");
    Signal signal = signalFor(key);
    // Keys not matched below become a GenericSensor on the Sensor pair. The two controller boards
    // use Short4321, and the launcher and the car use Ffe0.
    if (key == "V&A") return std::make_unique<VoltAmpSensor>(id, name, UuidPair::Sensor, signal);
    if (key == "QD" || key == "Alt_Acc")
        return std::make_unique<PairSensor>(id, name, UuidPair::Sensor, signal);
    if (key == "SoundF") return std::make_unique<SoundSensor>(id, name, UuidPair::Sensor, signal);
    if (key == "Zelk") return std::make_unique<ZelkBoard>(id, name, UuidPair::Short4321, signal);
    if (key == "BDK") return std::make_unique<BdkBoard>(id, name, UuidPair::Short4321, signal);
    if (key == "Launch") return std::make_unique<LaunchPad>(id, name, UuidPair::Ffe0, signal);
    if (key == "Car") return std::make_unique<RobotCar>(id, name, UuidPair::Ffe0, signal);
    return std::make_unique<GenericSensor>(id, name, UuidPair::Sensor, signal);
}

}  // namespace

std::vector<std::unique_ptr<SimDevice>> makeSimulatedDevices() {
    // Devices follow the scan-key order, and the car is always last.
    QStringList keys = scanFilter();
    keys << QStringLiteral("Car");
    std::vector<std::unique_ptr<SimDevice>> out;
    for (int i = 0; i < keys.size(); ++i) {
        const QString id =
            QStringLiteral("5A:1D:00:00:00:%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
        out.push_back(makeDevice(keys[i], id));
    }
    return out;
}

}  // namespace dolab::sim
