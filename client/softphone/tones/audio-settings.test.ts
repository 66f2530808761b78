import { describe, expect, it } from 'vitest';
import { applyCallOutput, microphoneConstraint, type OutputElement } from './audio-settings';

describe('call devices', () => {
  it.each([
    [null, true],
    ['', true],
    ['mic-2', { deviceId: 'mic-2' }],
  ])('stored microphone %j asks for %j', (stored, constraint) => {
    if (stored !== null) localStorage.setItem('tavrin:audioIn', stored);
    expect(microphoneConstraint()).toEqual(constraint);
  });

  /** An element and the devices selected on it. */
  function element(sinkId: string | undefined, supported = true) {
    const selected: string[] = [];
    const el: { sinkId?: string; setSinkId?: (id: string) => Promise<void> } = { sinkId };
    if (supported)
      el.setSinkId = async (id) => {
        selected.push(id);
        el.sinkId = id;
      };
    return { el, selected };
  }

  it.each([
    ['nothing chosen', null, element(''), []],
    ['a device chosen', 'hs', element(''), ['hs']],
    ['the device it already plays on', 'hs', element('hs'), []],
    ['the default device, the element elsewhere', '', element('hs'), ['']],
    ['no output selection in this browser', 'hs', element(undefined, false), []],
  ])('with %s', async (_, stored, target, expected) => {
    if (stored !== null) localStorage.setItem('tavrin:audioOut', stored);
    await applyCallOutput(target.el);
    expect(target.selected).toEqual(expected);
  });

  it('a device that refuses leaves the element where it plays, without failing', async () => {
    localStorage.setItem('tavrin:audioOut', 'gone');
    const el: OutputElement = { sinkId: '', setSinkId: () => Promise.reject(new DOMException('gone', 'NotFoundError')) };
    await expect(applyCallOutput(el)).resolves.toBeUndefined();
    expect(el.sinkId).toBe('');
  });
});
