import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { registerCallAudioElement } from './audio-settings';
import { AudioSettingsSection } from './AudioSettingsSection';
import type { DeviceInfoLike, MediaDevicesLike } from './devices';
import { fakeAudio } from './testing/fake-audio-context';
import { createTones } from './tones';

const DEVICES: DeviceInfoLike[] = [
  { kind: 'audiooutput', deviceId: 'default', label: 'Lautsprecher' },
  { kind: 'audiooutput', deviceId: 'hs', label: 'Headset' },
  { kind: 'audiooutput', deviceId: 'hdmi', label: '' },
  { kind: 'audioinput', deviceId: 'mic-hs', label: 'Headset-Mikrofon' },
  { kind: 'audioinput', deviceId: 'mic-x', label: '' },
  { kind: 'videoinput', deviceId: 'cam', label: 'Kamera' },
];

/** Devices whose names the browser withholds until the microphone was granted once. */
function fakeMedia(granted = false) {
  const stop = vi.fn();
  const media = {
    enumerateDevices: async () => DEVICES.map((d) => ({ ...d, label: granted ? d.label : '' })),
    getUserMedia: vi.fn(async () => {
      granted = true;
      return { getTracks: () => [{ stop }] };
    }),
  } satisfies MediaDevicesLike;
  return { media, stop };
}

function setup(options: { granted?: boolean; ringOutputSelectable?: boolean } = {}) {
  const { media, stop } = fakeMedia(options.granted);
  const audio = fakeAudio({ sinks: true });
  const tones = createTones({ AudioContext: audio.AudioContext });
  render(<AudioSettingsSection tones={tones} devices={media} ringOutputSelectable={options.ringOutputSelectable ?? true} />);
  return { media, stop, audio };
}

const select = (name: string) => screen.getByRole<HTMLSelectElement>('combobox', { name });
const options = (name: string) => [...select(name).options].map((o) => o.text);

/** An audio element that can change its output device, as in Chromium. */
function outputElement<T extends object>(el: T = {} as T) {
  return Object.assign(el, {
    sinkId: '',
    setSinkId(this: { sinkId: string }, id: string) {
      this.sinkId = id;
      return Promise.resolve();
    },
  });
}

describe('"Ton & Geräte"', () => {
  it('without device names offers the release; afterwards the selectors list every device', async () => {
    const t = setup();
    const button = await screen.findByRole('button', { name: 'Geräte freigeben & anzeigen' });
    screen.getByText('Windows gibt die Gerätenamen erst nach einer einmaligen Mikrofon-Freigabe heraus.');
    for (const name of ['Ausgabegerät zum Klingeln', 'Audiogerät fürs Gespräch', 'Mikrofon']) expect(select(name).disabled).toBe(true);

    fireEvent.click(button);
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Geräte freigeben & anzeigen' })).toBeNull());
    expect(t.media.getUserMedia).toHaveBeenCalledExactlyOnceWith({ audio: true });
    expect(t.stop).toHaveBeenCalledOnce();
    expect(options('Ausgabegerät zum Klingeln')).toEqual(['Systemstandard', 'Lautsprecher', 'Headset', 'Gerät']);
    expect(options('Audiogerät fürs Gespräch')).toEqual(['Standardgerät', 'Lautsprecher', 'Headset', 'Gerät']);
    expect(options('Mikrofon')).toEqual(['Standardmikrofon', 'Headset-Mikrofon', 'Mikrofon']);
    for (const name of ['Ausgabegerät zum Klingeln', 'Audiogerät fürs Gespräch', 'Mikrofon']) expect(select(name).disabled).toBe(false);
  });

  it('where the ring cannot have its own device, says so in place of the selector', async () => {
    setup({ granted: true, ringOutputSelectable: false });
    await waitFor(() => expect(select('Audiogerät fürs Gespräch').disabled).toBe(false));
    expect(screen.queryByRole('combobox', { name: 'Ausgabegerät zum Klingeln' })).toBeNull();
    screen.getByText(/^Diese Version kann das Klingeln nicht auf ein eigenes Gerät legen — es läuft immer auf dem Systemstandard\./);
  });

  it('a call output moves the page audio and the registered far-end element at once; the choices are stored', async () => {
    localStorage.setItem('tavrin:audioOut', '');
    localStorage.setItem('tavrin:audioIn', 'mic-x');
    const t = setup({ granted: true });
    await waitFor(() => expect(select('Audiogerät fürs Gespräch').disabled).toBe(false));
    expect([select('Audiogerät fürs Gespräch').value, select('Mikrofon').value]).toEqual(['', 'mic-x']);
    const inPage = outputElement(document.body.appendChild(document.createElement('audio')));
    const farEnd = outputElement();
    const gone = outputElement();
    const unregister = registerCallAudioElement(farEnd);
    registerCallAudioElement(gone)();

    fireEvent.change(select('Audiogerät fürs Gespräch'), { target: { value: 'hs' } });
    await waitFor(() => expect([inPage.sinkId, farEnd.sinkId, gone.sinkId]).toEqual(['hs', 'hs', '']));
    expect(localStorage.getItem('tavrin:audioOut')).toBe('hs');
    fireEvent.change(select('Audiogerät fürs Gespräch'), { target: { value: '' } });
    await waitFor(() => expect([inPage.sinkId, farEnd.sinkId]).toEqual(['', '']));
    expect(localStorage.getItem('tavrin:audioOut')).toBe('');

    fireEvent.change(select('Mikrofon'), { target: { value: 'mic-hs' } });
    expect(localStorage.getItem('tavrin:audioIn')).toBe('mic-hs');
    fireEvent.change(select('Mikrofon'), { target: { value: '' } });
    expect(localStorage.getItem('tavrin:audioIn')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Vorhören Klassisch' })); // the ring context exists
    fireEvent.change(select('Ausgabegerät zum Klingeln'), { target: { value: 'hdmi' } });
    expect(localStorage.getItem('tavrin:audioRing')).toBe('hdmi');
    fireEvent.change(select('Ausgabegerät zum Klingeln'), { target: { value: '' } });
    expect(localStorage.getItem('tavrin:audioRing')).toBeNull();
    expect(t.audio.contexts[0]!.sinkIds).toEqual(['hdmi', '']);
    unregister();
    inPage.remove();
  });

  it('choosing a melody stores it for that kind and plays one ring; "Vorhören" only plays', async () => {
    localStorage.setItem('tavrin:ringtone', 'soft');
    const t = setup({ granted: true });
    const radio = (name: string) => screen.getByRole<HTMLInputElement>('radio', { name });
    expect([radio('Intern Dezent').checked, radio('Extern Dezent').checked]).toEqual([true, true]);

    fireEvent.click(radio('Intern Glocke'));
    expect(localStorage.getItem('tavrin:ringtone:intern')).toBe('glocke');
    expect(localStorage.getItem('tavrin:ringtone')).toBe('soft');
    expect([radio('Intern Glocke').checked, radio('Intern Dezent').checked, radio('Extern Dezent').checked]).toEqual([true, false, true]);
    const ring = t.audio.contexts[0]!.oscillators;
    expect(ring.map((o) => o.frequency.value)).toEqual([1318, 988]);

    fireEvent.click(screen.getByRole('button', { name: 'Vorhören Marimba' }));
    expect(ring.map((o) => o.frequency.value)).toEqual([1318, 988, 523, 659, 784]);
    expect(localStorage.getItem('tavrin:ringtone:intern')).toBe('glocke');
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Intern', 'Extern', 'Melodie']);
  });

  it.each([
    ['23', 'Dein persönlicher Raum: ✱9 — Kollegen wählen ✱923, um beizutreten.'],
    [null, 'Dein persönlicher Raum: ✱9.'],
  ])('conference room with own extension %j: the code, and entering closes the settings, then dials "*9"', (ext, text) => {
    const steps: unknown[] = [];
    const { media } = fakeMedia(true);
    render(
      <AudioSettingsSection
        tones={createTones({ AudioContext: fakeAudio({ sinks: true }).AudioContext })}
        devices={media}
        ringOutputSelectable
        ownExtension={ext}
        close={() => steps.push('close')}
        dial={(target) => steps.push(target)}
      />,
    );
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Konferenzraum betreten' }));
    expect(steps).toEqual(['close', { number: '*9', name: 'Konferenz' }]);
  });

  it('without a dial action the room is only described', () => {
    setup({ granted: true });
    expect(screen.getByText('Dein persönlicher Raum: ✱9.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Konferenzraum betreten' })).toBeNull();
  });
});
