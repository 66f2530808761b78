import { describe, expect, it, vi } from 'vitest';
import { RENDERER_URL } from '../modules/feedback/page-picture';
import { PAGE_RENDERER_PATH, feedbackRenderer } from './vendor-feedback';

describe('the page renderer in the build', () => {
  it('is emitted where the feedback module loads it from, as the script that defines its page global', () => {
    expect(PAGE_RENDERER_PATH).toBe(RENDERER_URL);
    const emitFile = vi.fn();
    const plugin = feedbackRenderer();
    (plugin.generateBundle as unknown as (this: unknown) => void).call({ emitFile });
    const asset = emitFile.mock.calls[0]![0] as { fileName: string; source: string };
    expect(asset.fileName).toBe('vendor/html2canvas.min.js');
    expect(asset.source).toMatch(/\.html2canvas=/);
  });
});
