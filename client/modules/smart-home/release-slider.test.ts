import { describe, expect, it, vi } from 'vitest';
import { createReleaseSlider } from './release-slider';

describe('release slider', () => {
  it('sends nothing while dragging and once on release; a second release (leaving after pointer up) sends nothing', () => {
    const send = vi.fn();
    const s = createReleaseSlider(send);
    for (const v of [61, 70, 85]) s.input(v);
    expect(s.shown(60)).toBe(85);
    expect(send).not.toHaveBeenCalled();
    s.release(60);
    s.release(60);
    expect(send.mock.calls).toEqual([[85]]);
    expect(s.shown(60)).toBe(60);
  });

  it('sends nothing when let go where the device already is, or released without a move', () => {
    const send = vi.fn();
    const s = createReleaseSlider(send);
    s.input(70);
    s.input(60);
    s.release(60);
    s.release(60);
    expect(send).not.toHaveBeenCalled();
  });
});
