import { describe, expect, it, vi } from 'vitest';
import { RemoteAudio } from './remote-audio';
import { FakeAudioElement, makeStream, track } from './testing/fake-audio';

function setup(el: FakeAudioElement | null = new FakeAudioElement()) {
  const applyOutput = vi.fn((e: FakeAudioElement) => {
    e.sinkId = 'headset';
  });
  const warnings: unknown[][] = [];
  const audio = new RemoteAudio({
    element: () => el,
    makeStream,
    applyOutput: applyOutput as (e: unknown) => void,
    log: { warn: (...a: unknown[]) => warnings.push(a) },
  });
  return { el, audio, applyOutput, warnings };
}

describe('remote audio', () => {
  it('plays new tracks on a new stream with the output device, and reports sink and playback', async () => {
    const t = setup();
    const a = track('a');
    expect(await t.audio.attach([a])).toEqual({ sink: 'headset', paused: false });
    expect(t.el?.playing()).toEqual(['a']);
    expect(t.applyOutput).toHaveBeenCalledOnce();
  });

  it('keeps the stream of the same tracks and only resumes it', async () => {
    const t = setup();
    const [a, b] = [track('a'), track('b')];
    await t.audio.attach([a, b]);
    const stream = t.el!.srcObject;
    t.el!.pause();
    expect(await t.audio.attach([b, a])).toEqual({ sink: 'headset', paused: false });
    expect(t.el!.srcObject).toBe(stream);
    expect(t.applyOutput).toHaveBeenCalledOnce();
  });

  it('replaces the stream when the tracks differ', async () => {
    const t = setup();
    await t.audio.attach([track('a')]);
    await t.audio.attach([track('a'), track('b')]);
    expect(t.el!.playing()).toEqual(['a', 'b']);
    await t.audio.attach([track('c')]);
    expect(t.el!.playing()).toEqual(['c']);
  });

  it.each([
    ['without an element', null, [track('a')]],
    ['without tracks', new FakeAudioElement(), []],
  ])('does nothing %s', async (_, el, tracks) => {
    const t = setup(el);
    expect(await t.audio.attach(tracks)).toBeNull();
    expect(el?.srcObject ?? null).toBeNull();
  });

  it('a refused playback or output device does not fail the call', async () => {
    const el = new FakeAudioElement();
    el.refusePlay = true;
    const t = setup(el);
    t.applyOutput.mockRejectedValueOnce(new Error('device gone') as never);
    expect(await t.audio.attach([track('a')])).toEqual({ sink: '', paused: true });
    expect(el.playing()).toEqual(['a']);
    expect(t.warnings).toEqual([['[SIP] audio output not applied', new Error('device gone')]]);
  });

  it('detaching stops playback and lets the stream go', async () => {
    const t = setup();
    await t.audio.attach([track('a')]);
    t.audio.detach();
    expect(t.el!.paused).toBe(true);
    expect(t.el!.srcObject).toBeNull();
  });
});
