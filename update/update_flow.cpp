#include "update/update_flow.h"

#include "common/translate.h"
#include "link/link_channel.h"
#include "protocol/frames.h"

namespace vorlo {

void LogEnteringUpdate(LogSink& log) { log.Line(Tr("-> schalte Gerät in den Updatemodus !")); }

bool EnterUpdateMode(LinkEnv& env, FtHandle handle, EchoRule rule, bool* echoLost)
{
    const RegisterFrame frame = BuildFrame(CMD_ENTER_UPDATE, REG_COMMAND);
    LinkWrite(env, handle, frame.data(), static_cast<std::uint32_t>(frame.size()));
    std::uint8_t echo[kEchoLength] = {};
    const int echoed = LinkRead(env, handle, echo, kEchoLength);
    if (rule.lossEnds && echoed <= 0) {
        if (echoLost) *echoLost = true;
        return false;
    }
    std::uint8_t answer = 0;
    if (ReadAnswer(env, handle, &answer, kUpdateReplyLength) < 0) {
        env.log.Line(Tr("-> AUFRUF Updatemodus FEHLGESCHLAGEN!"));
        return false;
    }
    return true;
}

// The handle is spent after this; FlashFromFile opens its own.
void CloseLinkForUpdate(LinkEnv& env, FtHandle handle)
{
    CloseLink(env, handle);
    env.log.Line("");
    env.log.Line(Tr("Gerät ist im Updatemodus!"));
}

void LogUpdateCancelled(LogSink& log)
{
    log.Line(Tr("ABBRUCH des Updatevorganges!"));
    log.Line(Tr("Gerät ist noch im Updatemodus! Verlassen durch Ausschalten!"));
}

void LogChosenFile(LogSink& log, const std::string& path)
{
    log.Line("");
    log.Line(path);
    log.Line("");
}

bool FlashOnOwnLink(LinkEnv& env, KnownAdapter& adapter, const FirmwareImage& image, FlashView& view,
                    FlashResult& result, EchoRule echo)
{
    const FtHandle link = OpenLink(env, adapter, kLinkBaud);
    if (link == 0) return false;
    result = FlashFirmwareImage(env, link, image, view, echo);
    CloseLink(env, link);
    return true;
}

FlashJobResult FlashFromFile(LinkEnv& env, std::uint32_t portId, const std::string& path, FlashView& view)
{
    FlashJobResult r;
    FirmwareImage image;
    r.load = LoadFirmwareImage(path, image, env.log);
    if (r.load.ok()) {
        KnownAdapter adapter{portId, std::nullopt};
        r.linkOpened = FlashOnOwnLink(env, adapter, image, view, r.flash);
    }
    DestroyFirmwareImage(image);
    return r;
}

UpdateResult RunUpdate(UpdateJob& job)
{
    UpdateResult r;
    if (job.alreadyInBootloader) {
        if (job.link == 0) return r;
        job.env.log.Line(Tr("Vielleicht wartet das Gerät nach einem unterbrochenen Update in seinem Bootloader: "
                            "Übertragung wird versucht"));
        if (job.entered) job.entered();
        CloseLink(job.env, job.link);
    } else {
        LogEnteringUpdate(job.env.log);
        if (job.link == 0) return r;
        bool echoLost = false;
        if (!EnterUpdateMode(job.env, job.link, job.echo, &echoLost)) {
            r.end = echoLost ? UpdateEnd::EchoLost : UpdateEnd::NotEntered;
            return r;
        }
        if (job.entered) job.entered();
        CloseLinkForUpdate(job.env, job.link);
    }
    job.link = 0;

    const ImageChoice choice = job.chooseImage();
    if (choice.cancelled) {
        r.end = UpdateEnd::Cancelled;
        return r;
    }
    if (choice.image == nullptr) {
        r.end = UpdateEnd::NoImage;
    } else {
        LinkEnv& transfer = job.transferEnv ? *job.transferEnv : job.env;
        r.end = FlashOnOwnLink(transfer, job.adapter, *choice.image, job.view, r.flash, job.echo)
                    ? UpdateEnd::Transferred
                    : UpdateEnd::LinkNotOpened;
    }
    if (!(job.interrupted && job.interrupted())) job.link = OpenLink(job.env, job.adapter, kLinkBaud);
    return r;
}

} // namespace vorlo
