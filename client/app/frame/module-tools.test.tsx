import { act, fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import type { ModuleContext, ModuleDescriptor, ToolPlace } from '../../core/frame/module-descriptor';
import { FrameTools } from './FrameTools';
import { useModuleTools } from './module-tools';

const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

function Overlay({ prepared, place, onClose }: { prepared: unknown; place: ToolPlace; onClose(): void }) {
  return (
    <div role="dialog" aria-label="Probe">
      {`${String(prepared)} ${place.layout} ${place.entry}`}
      <button type="button" onClick={onClose}>
        zu
      </button>
    </div>
  );
}

function Frame({ modules, entry }: { modules: ModuleDescriptor[]; entry: string }) {
  const t = useModuleTools(modules, {} as ModuleContext, { layout: 'full', entry });
  return (
    <>
      <FrameTools place="rail" tools={{ modules: t.buttons, theme: 'dark', toggleTheme() {}, openSettings() {}, signOut() {} }} />
      {t.overlay}
    </>
  );
}

describe('module tools', () => {
  it('the button is disabled while it prepares, then the overlay opens with what it prepared and where it was pressed', async () => {
    let finish!: (v: unknown) => void;
    const modules: ModuleDescriptor[] = [
      { name: 'probe', nav: [], tool: { label: 'Melden', title: 'Etwas melden', prepare: () => new Promise((r) => (finish = r)), overlay: async () => Overlay } },
    ];
    const view = render(<Frame modules={modules} entry="hist" />);
    const button = screen.getByRole('button', { name: 'Melden' });
    expect(button.getAttribute('title')).toBe('Etwas melden');
    fireEvent.click(button);
    expect(button).toHaveProperty('disabled', true);
    // The entry changes before the preparation ends: the report belongs to where it was pressed.
    view.rerender(<Frame modules={modules} entry="chat" />);
    finish('bild');
    await settle();
    await settle();
    expect(screen.getByRole('dialog', { name: 'Probe' }).textContent).toContain('bild full hist');
    expect(button).toHaveProperty('disabled', false);
    fireEvent.click(screen.getByRole('button', { name: 'zu' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a failed preparation still opens the overlay, with nothing prepared', async () => {
    const modules: ModuleDescriptor[] = [{ name: 'probe', nav: [], tool: { label: 'Melden', prepare: () => Promise.reject(new Error('x')), overlay: async () => Overlay } }];
    render(<Frame modules={modules} entry="dash" />);
    fireEvent.click(screen.getByRole('button', { name: 'Melden' }));
    await settle();
    await settle();
    expect(screen.getByRole('dialog', { name: 'Probe' }).textContent).toContain('null full dash');
  });
});
