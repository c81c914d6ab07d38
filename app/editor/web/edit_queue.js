// The page's edits on their way to /api/set: one at a time, in order; while one is on its way, a newer
// value for the same key replaces the waiting one, so a dragged slider sends only its latest position.
'use strict';

const EditQueue = (() => {
  class EditQueue {
    // What the page does with the answers:
    //   answered(entry, answer): the server took the value ({warnings, version}).
    //   refused(entry, err): it refused it (400, with set's message); awaited before the next edit.
    //   failed(err): the edit did not get through (the server unreachable or failing).
    //   caughtUp(): awaited after an edit when no other waits.
    //   idle(): the last edit is answered and nothing waits.
    constructor({ answered, refused, failed, caughtUp, idle }) {
      this.hooks = { answered, refused, failed, caughtUp, idle };
      this.waiting = new Map(); // key -> {entry, value}
      this.sending = false;
      this.added = 0; // edits added since the page opened: a change tells that one came meanwhile
    }

    add(entry, value) {
      this.added += 1;
      // Deleted first, so that the key moves behind the others.
      this.waiting.delete(entry.key);
      this.waiting.set(entry.key, { entry, value });
      if (!this.sending) this.sendAll();
    }

    async sendAll() {
      this.sending = true;
      while (this.waiting.size > 0) {
        const [key, { entry, value }] = this.waiting.entries().next().value;
        this.waiting.delete(key);
        try {
          this.hooks.answered(entry, await Api.set(key, value));
        } catch (err) {
          if (err.status === 400) {
            await this.hooks.refused(entry, err);
            continue;
          }
          this.hooks.failed(err);
        }
        if (this.waiting.size === 0) await this.hooks.caughtUp();
      }
      this.sending = false;
      this.hooks.idle();
    }
  }

  return { EditQueue };
})();
