#include "forms/uAbout.h"
#include "forms/uMain.h"
#include "platform/InfoEnv.h"
#include "platform/Launcher.h"

namespace {

const QString homepageAddress = QStringLiteral("http://www.vorntallisk.example");
const QString donationAddress =
    QStringLiteral("https://payments.example.com/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=VT0107DONATE");

// Shows the address in the web browser without waiting for it.
void openInBrowser(const QString &address)
{
    // The folder lookup runs on every platform, so a broken registry value is reported alike.
    const TInfoEnv env = GetInfoEnv();
    const platform::BrowserHost host = platform::currentBrowserHost();
    const QString opener = host == platform::BrowserHost::Desktop ? platform::findUrlOpener() : QString();
    platform::startDetached(platform::browserLaunch(host, env.programFilesDir, opener, address));
}

} // namespace

void TfrmMain::mu33HomepageClick()
{
    openInBrowser(homepageAddress);
}

void TfrmMain::mu32DonationClick()
{
    openInBrowser(donationAddress);
}

void TfrmMain::mu31AboutClick()
{
    auto *d = new TfrmAbout(this);
    frmAbout = d;
    d->exec();
    delete d;
}
