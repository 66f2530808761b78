import type { WebSocket } from 'ws';

interface Peer {
  socket: WebSocket;
  userId: number;
  sessionHash: string;
}

/**
 * The open live channels, by company. Events only ever go to the sockets of
 * the company they belong to.
 */
export class LiveHub {
  readonly #byTenant = new Map<number, Set<Peer>>();

  add(tenantId: number, userId: number, sessionHash: string, socket: WebSocket): void {
    let peers = this.#byTenant.get(tenantId);
    if (!peers) {
      peers = new Set();
      this.#byTenant.set(tenantId, peers);
    }
    const peer = { socket, userId, sessionHash };
    peers.add(peer);
    socket.on('close', () => {
      peers.delete(peer);
      if (peers.size === 0) this.#byTenant.delete(tenantId);
    });
  }

  broadcast(tenantId: number, event: { type: string } & Record<string, unknown>): void {
    const text = JSON.stringify(event);
    for (const { socket } of this.#byTenant.get(tenantId) ?? []) {
      if (socket.readyState === socket.OPEN) socket.send(text);
    }
  }

  /** To the channels of one user (every device and tab signed in). */
  sendToUser(tenantId: number, userId: number, event: { type: string } & Record<string, unknown>): void {
    const text = JSON.stringify(event);
    for (const { socket, userId: id } of this.#byTenant.get(tenantId) ?? []) {
      if (id === userId && socket.readyState === socket.OPEN) socket.send(text);
    }
  }

  /** A signed-out session keeps no channel open. */
  closeSession(sessionHash: string): void {
    for (const peers of this.#byTenant.values()) {
      for (const peer of peers) {
        if (peer.sessionHash === sessionHash) peer.socket.close(4001, 'signed out');
      }
    }
  }

  closeAll(): void {
    for (const peers of this.#byTenant.values()) for (const { socket } of peers) socket.terminate();
  }

  get size(): number {
    let n = 0;
    for (const peers of this.#byTenant.values()) n += peers.size;
    return n;
  }
}
