import { describe, expect, it } from 'vitest';
import { isPickedUp, pickupTarget } from './pickup';

describe('pickup dials', () => {
  it.each([
    ['**23', undefined, '23'],
    ['** 23', undefined, '23'],
    ['*8', undefined, ''],
    ['*8', '#7', ''],
    ['#723', '#7', '23'],
    ['**23', '#7', null],
    ['**', undefined, null],
    ['**2*3', undefined, null],
    ['*31**23', undefined, null],
    ['*80', undefined, null],
    ['0301234', undefined, null],
    ['**23', '', '23'],
  ])('%j with code %j takes the call from %j', (number, code, ext) => {
    expect(pickupTarget(number, code)).toBe(ext);
  });

  it.each([
    [{ code: 487, reason: 'Picked Up', pickup: '' }, true],
    [{ code: 487, reason: 'Request Terminated', pickup: 'abc@host' }, true],
    [{ code: 487, reason: 'Request Terminated', pickup: '' }, false],
    [{ code: 404, reason: 'Nothing To Pick Up', pickup: '' }, false],
  ])('%j is the pickup\'s success: %s', (r, ok) => {
    expect(isPickedUp(r)).toBe(ok);
  });
});
