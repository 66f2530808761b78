import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { canRouteRingOutput } from './audio-graph';
import { callOutput, chooseCallOutput, microphone, ringDevice, storeMicrophone, type RingtoneKind } from './audio-settings';
import { grantDeviceAccess, listAudioDevices, namesWithheld, NO_DEVICES, pageMediaDevices, type AudioDevice, type MediaDevicesLike } from './devices';
import { MELODIES } from './melodies';
import { AUDIO_TEXTS as T } from './texts';
import { tones as pageTones, type Tones } from './tones';
import './tones.css';

export interface AudioSettingsSectionProps {
  tones?: Tones;
  devices?: MediaDevicesLike | null;
  /** Whether the ring context can play on a chosen device; the page's AudioContext decides by default. */
  ringOutputSelectable?: boolean;
  /** The user's own extension, for the conference room's code. */
  ownExtension?: string | null;
  /** Places a call (the main screen's dial action); without it the room cannot be entered from here. */
  dial?: (target: { number: string; name: string }) => void;
  /** Closes the settings: the call is what the user wants to see next. */
  close?: () => void;
}

interface DeviceSelectProps {
  id: string;
  label: string;
  hint: string;
  defaultLabel: string;
  fallback: string;
  devices: readonly AudioDevice[];
  value: string;
  disabled: boolean;
  onChoose(id: string): void;
}

function DeviceSelect(p: DeviceSelectProps) {
  return (
    <div class="audio-field">
      <h3>
        <label for={p.id}>{p.label}</label>
      </h3>
      <p class="audio-hint" id={`${p.id}-hint`}>
        {p.hint}
      </p>
      <select
        id={p.id}
        aria-describedby={`${p.id}-hint`}
        disabled={p.disabled}
        value={p.value}
        onChange={(e) => p.onChoose(e.currentTarget.value)}
      >
        <option value="">{p.defaultLabel}</option>
        {p.devices.map((d) => (
          <option key={d.id} value={d.id}>
            {d.label || p.fallback}
          </option>
        ))}
      </select>
    </div>
  );
}

/** The personal conference room: its code and a way in. */
function ConferenceRoom({ ownExtension, dial, close }: Pick<AudioSettingsSectionProps, 'ownExtension' | 'dial' | 'close'>) {
  const enter = () => {
    close?.();
    dial?.({ number: '*9', name: T.conferenceName });
  };
  return (
    <div class="audio-field">
      <h3>{T.conferenceRoom}</h3>
      <p class="audio-hint">{T.conferenceHint((ownExtension ?? '').trim())}</p>
      {dial ? (
        <button type="button" onClick={enter}>
          {T.enterConference}
        </button>
      ) : null}
    </div>
  );
}

/** Settings, "Ton & Geräte": ring output, call output, microphone, the two ringtones and the conference room. */
export function AudioSettingsSection({
  tones = pageTones,
  devices = pageMediaDevices(),
  ringOutputSelectable = canRouteRingOutput(),
  ownExtension,
  dial,
  close,
}: AudioSettingsSectionProps) {
  const uid = useId();
  const [lists, setLists] = useState(NO_DEVICES);
  const [ring, setRing] = useState(() => ringDevice() ?? '');
  const [output, setOutput] = useState(() => callOutput() ?? '');
  const [mic, setMic] = useState(() => microphone() ?? '');
  const [asking, setAsking] = useState(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const list = () =>
      void listAudioDevices(devices).then((l) => {
        if (mounted.current) setLists(l);
      });
    list();
    // A headset plugged in while the settings are open shows up at once.
    devices?.addEventListener?.('devicechange', list);
    return () => {
      mounted.current = false;
      devices?.removeEventListener?.('devicechange', list);
    };
  }, [devices]);

  const grant = async () => {
    setAsking(true);
    await grantDeviceAccess(devices);
    const l = await listAudioDevices(devices);
    if (!mounted.current) return;
    setLists(l);
    setAsking(false);
  };

  const withheld = namesWithheld(lists);
  return (
    <section class="settings-section audio-settings">
      {withheld ? (
        <div class="audio-permission">
          <button type="button" disabled={asking} onClick={() => void grant()}>
            {T.grant}
          </button>
          <p class="audio-hint">{T.grantHint}</p>
        </div>
      ) : null}
      {ringOutputSelectable ? (
        <DeviceSelect
          id={`${uid}-ring`}
          label={T.ringOutput}
          hint={T.ringOutputHint}
          defaultLabel={T.ringOutputDefault}
          fallback={T.outputFallback}
          devices={lists.outputs}
          value={ring}
          disabled={withheld}
          onChoose={(id) => {
            setRing(id);
            tones.setRingDevice(id || null);
          }}
        />
      ) : (
        <div class="audio-field">
          <h3>{T.ringOutput}</h3>
          <p class="audio-hint">{T.ringOutputHint}</p>
          <p>{T.ringOutputFixed}</p>
        </div>
      )}
      <DeviceSelect
        id={`${uid}-out`}
        label={T.callOutput}
        hint={T.callOutputHint}
        defaultLabel={T.callOutputDefault}
        fallback={T.outputFallback}
        devices={lists.outputs}
        value={output}
        disabled={withheld}
        onChoose={(id) => {
          setOutput(id);
          void chooseCallOutput(id);
        }}
      />
      <DeviceSelect
        id={`${uid}-in`}
        label={T.microphone}
        hint={T.microphoneHint}
        defaultLabel={T.microphoneDefault}
        fallback={T.inputFallback}
        devices={lists.inputs}
        value={mic}
        disabled={withheld}
        onChoose={(id) => {
          setMic(id);
          storeMicrophone(id || null);
        }}
      />
      <RingtoneTable tones={tones} />
      <ConferenceRoom ownExtension={ownExtension} dial={dial} close={close} />
    </section>
  );
}

const KINDS: readonly { kind: RingtoneKind; label: string }[] = [
  { kind: 'intern', label: T.intern },
  { kind: 'extern', label: T.extern },
];

/** The two ringtones, each chosen from the melodies with a preview; also in the mobile settings sheet. */
export function RingtoneTable({ tones = pageTones }: { tones?: Tones }) {
  const uid = useId();
  const [chosen, setChosen] = useState(() => ({ intern: tones.ringtoneFor('intern'), extern: tones.ringtoneFor('extern') }));
  const chooseMelody = (id: string, kind: RingtoneKind) => {
    tones.setRingtone(id, kind);
    tones.previewRingtone(id);
    setChosen((c) => ({ ...c, [kind]: id }));
  };
  const kinds = KINDS;
  return (
    <div class="audio-field">
      <h3 id={`${uid}-tones`}>{T.ringtones}</h3>
      <p class="audio-hint">{T.ringtonesHint}</p>
      <table class="ringtone-table" aria-labelledby={`${uid}-tones`}>
        <thead>
          <tr>
            {kinds.map((k) => (
              <th key={k.kind} scope="col" id={`${uid}-${k.kind}`}>
                {k.label}
              </th>
            ))}
            <th scope="col">{T.melody}</th>
            <td />
          </tr>
        </thead>
        <tbody>
          {MELODIES.map((m) => (
            <tr key={m.id}>
              {kinds.map((k) => (
                <td key={k.kind}>
                  <input
                    type="radio"
                    name={`${uid}-${k.kind}`}
                    value={m.id}
                    checked={chosen[k.kind] === m.id}
                    aria-labelledby={`${uid}-${k.kind} ${uid}-${m.id}`}
                    onChange={() => chooseMelody(m.id, k.kind)}
                  />
                </td>
              ))}
              <td id={`${uid}-${m.id}`}>{m.name}</td>
              <td>
                <button type="button" aria-label={T.previewLabel(m.name)} onClick={() => tones.previewRingtone(m.id)}>
                  {T.preview}
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
