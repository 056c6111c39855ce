// The main() of the Qt test programs. They run on Qt's offscreen platform:
// a platform named in the environment is kept when it is an offscreen one
// (with its own screens, as the 144 dpi run names them), when a screenshot
// run asks for the real display (ORCEV_SHOT_PAUSE_MS, with QT_QPA_PLATFORM
// naming it), or in a real X session that on_desktop.sh started
// (ORCEV_TEST_DESKTOP).

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool screenshot = (qEnvironmentVariableIsSet("ORCEV_SHOT_PAUSE_MS") ||
                             qEnvironmentVariableIsSet("ORCEV_TEST_DESKTOP")) &&
                            !platform.isEmpty();
    if (!platform.startsWith("offscreen") && !screenshot)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
