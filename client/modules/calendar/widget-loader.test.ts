import { describe, expect, it, vi } from 'vitest';
import { createWidgetLoader, type OrvoCal } from './widget-loader';

const widget: OrvoCal = { mount: () => ({ destroy() {} }) };

/** The script elements the loader added, and the window the widget lands on. */
function page() {
  const win: { OrvoCal?: unknown } = {};
  const scripts = () => [...document.head.querySelectorAll<HTMLScriptElement>('script[data-test]')];
  const doc = {
    head: document.head,
    createElement: (tag: string) => {
      const el = document.createElement(tag);
      el.dataset['test'] = '';
      return el;
    },
  } as unknown as Document;
  return { win, doc, scripts };
}

describe('widget loader', () => {
  it('adds the script once, and every caller gets the same widget', async () => {
    const { win, doc, scripts } = page();
    const load = createWidgetLoader({ doc, win, src: '/api/calendar/orvocal.js' });
    const a = load();
    const b = load();
    expect(scripts()).toHaveLength(1);
    expect(scripts()[0]!.getAttribute('src')).toBe('/api/calendar/orvocal.js');
    win.OrvoCal = widget;
    scripts()[0]!.dispatchEvent(new Event('load'));
    await expect(a).resolves.toBe(widget);
    await expect(b).resolves.toBe(widget);
    await expect(load()).resolves.toBe(widget);
    expect(scripts()).toHaveLength(1);
    scripts()[0]!.remove();
  });

  it.each([
    ['the script does not load', 'error', undefined],
    ['the script defines no widget', 'load', undefined],
    ['the global has no mount', 'load', { destroy() {} }],
  ])('%s: fails with the German message and forgets the attempt', async (_, event, global) => {
    const { win, doc, scripts } = page();
    const load = createWidgetLoader({ doc, win });
    const first = load();
    win.OrvoCal = global;
    scripts()[0]!.dispatchEvent(new Event(event));
    await expect(first).rejects.toThrow('orvocal.js konnte nicht geladen werden');
    expect(scripts()).toHaveLength(0);

    const second = load();
    expect(second).not.toBe(first);
    expect(scripts()).toHaveLength(1);
    win.OrvoCal = widget;
    scripts()[0]!.dispatchEvent(new Event('load'));
    await expect(second).resolves.toBe(widget);
    scripts()[0]!.remove();
  });

  it('uses a widget already on the page without adding a script', async () => {
    const { win, doc, scripts } = page();
    win.OrvoCal = widget;
    const append = vi.spyOn(document.head, 'appendChild');
    await expect(createWidgetLoader({ doc, win })()).resolves.toBe(widget);
    expect(append).not.toHaveBeenCalled();
    expect(scripts()).toHaveLength(0);
  });
});
