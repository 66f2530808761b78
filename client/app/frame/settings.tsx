// The settings dialog's rubrics from the frame's own sections and those the
// modules register: fixed rubric order, sections by rank, empty rubrics left out.
import type { ComponentChildren } from 'preact';
import { RUBRIC_IDS, type RubricId } from '../../core/frame/module-descriptor';
import type { SettingsRubric } from '../../core/components/SettingsDialog';
import { RUBRIC_LABELS } from '../texts';

export interface PlacedSection {
  rubric: RubricId;
  order: number;
  key: string;
  content: ComponentChildren;
}

export function settingsRubrics(sections: readonly PlacedSection[]): SettingsRubric[] {
  return RUBRIC_IDS.flatMap((id) => {
    const mine = sections.filter((s) => s.rubric === id).sort((a, b) => a.order - b.order);
    if (mine.length === 0) return [];
    return [{ id, label: RUBRIC_LABELS[id], content: mine.map((s) => <div key={s.key}>{s.content}</div>) }];
  });
}
