// What the call card's tests share: a call record, operations that write
// down what they were asked, and the accessibility check.
import axe from 'axe-core';
import { expect } from 'vitest';
import type { CallCardOps } from '../call-card';

export { callInfo } from '../../testing/call-info';

/** Every operation writes "<name> <args…>" into `log`; replace one to make it fail. */
export function recordingOps(log: string[] = []): CallCardOps & { log: string[] } {
  const note = (name: string, args: unknown[]) => void log.push([name, ...args].join(' '));
  return {
    log,
    answer: (...a) => note('answer', a),
    hangup: async (...a) => note('hangup', a),
    voicemail: (...a) => note('voicemail', a),
    hold: (...a) => note('hold', a),
    mute: (...a) => note('mute', a),
    dtmf: (...a) => note('dtmf', a),
    transfer: async (...a) => note('transfer', a),
    connect: async (...a) => note('connect', a),
    switchTo: async (...a) => note('switchTo', a),
    resume: async (...a) => note('resume', a),
  };
}

export async function noSeriousViolations(container: Element): Promise<void> {
  // jsdom lays nothing out, so axe cannot compute colour contrast.
  const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.html).join(' | ')}`)).toEqual([]);
}
