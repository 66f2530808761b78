// The modules' tool buttons (feedback): each may do something first (take a
// picture of the window) with its button disabled meanwhile, then opens its
// overlay over the page. One overlay at a time.
import type { VNode } from 'preact';
import { useCallback, useRef, useState } from 'preact/hooks';
import type { ModuleContext, ModuleDescriptor, ModuleTool, ToolPlace } from '../../core/frame/module-descriptor';
import { Lazy } from './Lazy';

export interface ToolButton {
  key: string;
  label: string;
  title?: string;
  busy: boolean;
  press(): void;
}

interface Open {
  tool: ModuleTool;
  prepared: unknown;
  place: ToolPlace;
}

export function useModuleTools(modules: readonly ModuleDescriptor[], ctx: ModuleContext, place: ToolPlace): { buttons: ToolButton[]; overlay: VNode | null } {
  const [busy, setBusy] = useState<string | null>(null);
  const [open, setOpen] = useState<Open | null>(null);
  const close = useCallback(() => setOpen(null), []);
  // The place when pressed, not when the preparation ends.
  const here = useRef(place);
  here.current = place;
  const buttons = modules.flatMap((m) => {
    const tool = m.tool;
    if (!tool) return [];
    return [
      {
        key: m.name,
        label: tool.label,
        ...(tool.title ? { title: tool.title } : {}),
        busy: busy === m.name,
        press() {
          if (busy) return;
          const at = here.current;
          setBusy(m.name);
          const prepared = tool.prepare ? tool.prepare().catch(() => null) : Promise.resolve(null);
          void prepared.then((value) => {
            setBusy(null);
            setOpen({ tool, prepared: value, place: at });
          });
        },
      },
    ];
  });
  const overlay = open ? <Lazy load={open.tool.overlay} props={{ ctx, prepared: open.prepared, place: open.place, onClose: close }} /> : null;
  return { buttons, overlay };
}
