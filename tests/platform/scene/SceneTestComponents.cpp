/*
 * Implements the scene test components and registers their fields and messages under the names
 * that scene text and SendMessage use. The callbacks write to one shared journal, so entries from
 * different components keep their relative order.
 */
#include "SceneTestComponents.h"

std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

void Recorder::Awake() {
    Journal().push_back(Label + ".Awake");
    if (DestroySelfInAwake) world().Destroy(&gameObject());
}

KORVO_COMPONENT(Recorder, Field("Label", &Recorder::Label), Field("Count", &Recorder::Count),
                Field("Speed", &Recorder::Speed), Field("Offset", &Recorder::Offset),
                Field("Numbers", &Recorder::Numbers), Field("Target", &Recorder::Target),
                Field("Spawn", &Recorder::Spawn), Field("DestroySelfInAwake", &Recorder::DestroySelfInAwake),
                Message("OnHit", &Recorder::OnHit), Message("Ping", &Recorder::Ping))
KORVO_COMPONENT(Finder)

void AwakeDestroyer::Awake() {
    Journal().push_back("destroyer.Awake");
    // The lines after this still touch members and the transform, so the object must stay usable
    // until Awake returns, even when FlushToo requests a flush in the middle.
    world().Destroy(&gameObject());
    if (FlushToo) world().FlushDestroyed();
    ++awakes;
    transform().SetPosition(Vector3(0, 1, 0));
}
KORVO_COMPONENT(AwakeDestroyer, Field("FlushToo", &AwakeDestroyer::FlushToo))

void SelfSpender::UseUp() {
    world().Destroy(&gameObject());
    ++uses;
    lastPlace = transform().position();
}
KORVO_COMPONENT(SelfSpender)

void SceneSwitcher::Awake() {
    Journal().push_back("switcher.Awake");
    world().LoadScene(Scene);
    // Reads the object's name after the request, so LoadScene must not free the calling object
    // before Awake returns.
    Journal().push_back("switcher.Awake done on " + gameObject().name());
}
KORVO_COMPONENT(SceneSwitcher, Field("Scene", &SceneSwitcher::Scene))
KORVO_ENUM(Flavour, {"Sweet", 0}, {"Sour", 1}, {"Bitter", 2})
KORVO_RECORD(Preset, Field("Name", &Preset::Name), Field("Level", &Preset::Level), Field("Taste", &Preset::Taste))
KORVO_COMPONENT(PresetTable, Field("Presets", &PresetTable::Presets))
KORVO_COMPONENT(DerivedRecorder, Base<Recorder>(), Field("Extra", &DerivedRecorder::Extra))
