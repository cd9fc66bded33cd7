"""Trains one channel's amp model, the embedded WaveNet shape, on its capture.

    nice -n 10 /usr/bin/python3 tools/train/train.py --channel heavy|clean [--resume] [--minutes N]

Loss: error-to-signal ratio of the pre-emphasised (1 - 0.95 z^-1) output, optionally plus the
plain ESR (--plain-weight), plus the squared DC error relative to the signal power, plus a
small multi-resolution STFT term, on random half-second segments whose first 4093 samples are a
masked pre-roll (the receptive field), Adam with an exponentially decaying learning rate and a
floor, validation on the whole held-out part every few minutes, early stopping on its ESR.
The checkpoint (model, optimiser, schedule, step, best validated weights, random state) is
written every few minutes to tools/train/checkpoints/<channel>.pt; progress goes to
tools/train/work/<channel>.log.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402  (before torch: picks the BLAS)

import numpy as np  # noqa: E402
import torch  # noqa: E402

DEFAULTS = dict(seed=1, batch=2, segment=24000, lr=3e-3, lr_half_life=450, lr_floor=3e-5, plain_weight=1.0,
                dc_weight=1.0, stft_weight=1e-3, val_minutes=8.0, checkpoint_minutes=3.0, patience=8,
                loud_share=0.5, loud_dbfs=-12.0, low_weight=1.0, extra=1)
LOW_POOL = 128  # a mean over 128 samples keeps roughly 0..200 Hz: the low band's own ESR term


def parse_args(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--channel", required=True, choices=common.CHANNELS)
    ap.add_argument("--resume", action="store_true", help="continue from the channel's checkpoint")
    ap.add_argument("--minutes", type=float, default=90.0, help="wall-clock budget of this run")
    ap.add_argument("--steps", type=int, default=None, help="stop this run after this many steps")
    ap.add_argument("--data", default=common.CAPTURES, help="folder holding the captures and manifest.json")
    ap.add_argument("--checkpoint-dir", default=common.CHECKPOINTS)
    ap.add_argument("--log-dir", default=common.WORK)
    for key, value in DEFAULTS.items():
        ap.add_argument("--" + key.replace("_", "-"), type=type(value), default=None,
                        help="default %s (a resumed run keeps its own)" % value)
    return ap.parse_args(argv)


class Schedule:
    """lr = lr0 * max(floor / lr0, 2^(-(step - start) / half_life)) as a LambdaLR factor."""

    def __init__(self, lr, half_life, floor, start=0):
        self.lr, self.half_life, self.floor, self.start = lr, half_life, floor, start

    def __call__(self, step):
        return max(self.floor / self.lr, 0.5 ** (max(step - self.start, 0) / self.half_life))


class Trainer:
    def __init__(self, args):
        self.args = args
        common.CHECKPOINTS = args.checkpoint_dir
        os.makedirs(args.log_dir, exist_ok=True)
        self.log_file = open(os.path.join(args.log_dir, "%s.log" % args.channel), "a")

        previous = common.load_checkpoint(args.channel) if args.resume else None
        hp = dict(DEFAULTS)
        if previous is not None:
            hp.update(previous["hyper"])
            if args.lr is not None:
                hp["lr_start_step"] = previous["step"]
        for key in DEFAULTS:
            if getattr(args, key) is not None:
                hp[key] = getattr(args, key)
        self.hp = hp
        self.data = common.Captures(args.channel, args.data, extra=bool(hp["extra"]))

        self.model = common.new_model(hp["seed"])
        self.params = [p for p in self.model.parameters() if p.requires_grad]
        self.optimiser = torch.optim.Adam(self.params, lr=hp["lr"])
        self.scheduler = torch.optim.lr_scheduler.LambdaLR(
            self.optimiser, Schedule(hp["lr"], hp["lr_half_life"], hp["lr_floor"], hp.get("lr_start_step", 0)))
        self.rng = np.random.default_rng(hp["seed"])
        self.state = {"step": 0, "train_seconds": 0.0, "best": None, "since_best": 0, "history": []}
        if previous is not None:
            self.model.load_state_dict(previous["model"])
            self.optimiser.load_state_dict(previous["optimiser"])
            self.scheduler.load_state_dict(previous["scheduler"])
            # A changed learning rate on the command line restarts the schedule from that rate.
            for group in self.optimiser.param_groups:
                group["initial_lr"] = hp["lr"]
            self.scheduler.base_lrs = [hp["lr"]]
            self.scheduler.last_epoch = previous["step"]
            self.scheduler.lr_lambdas = [Schedule(hp["lr"], hp["lr_half_life"], hp["lr_floor"], hp.get("lr_start_step", 0))]
            self.rng.bit_generator.state = previous["rng"]
            for key in self.state:
                self.state[key] = previous[key]
            if previous.get("captures") != self.data.fingerprint():
                self.log("warning: the captures differ from those this checkpoint was trained on")
        self.log("%s %s: %d weights, %s, hyper %s, BLAS %s" % (
            "resume" if previous is not None else "start", args.channel, self.model.weight_count,
            "step %d" % self.state["step"], hp, os.environ.get("KERPOW_TRAIN_BLAS")))

    def log(self, text):
        line = "[%s] %s" % (time.strftime("%H:%M:%S"), text)
        print(line, flush=True)
        self.log_file.write(line + "\n")
        self.log_file.flush()

    def loud_spans(self):
        """(start, end) of the played training sections at or above loud_dbfs: the error lives there."""
        spans = [(s["start"], s["end"]) for s in self.data.train_sections()
                 if s.get("peak_dbfs") is not None and s["peak_dbfs"] >= self.hp["loud_dbfs"] - 0.5
                 and s["kind"] not in ("sine sweep", "noise bursts", "silence")]
        return spans

    def batch(self):
        n = self.hp["segment"] + common.PRE_ROLL
        limit = len(self.data.di_train) - n
        starts = self.rng.integers(0, limit, size=self.hp["batch"])
        spans = self.loud_spans() if self.hp["loud_share"] > 0 else []
        if spans:
            # Part of every batch ends inside a loud section (length-weighted), the rest anywhere.
            lengths = np.array([b - a for a, b in spans], dtype=np.float64)
            for i in range(len(starts)):
                if self.rng.random() < self.hp["loud_share"]:
                    a, b = spans[int(self.rng.choice(len(spans), p=lengths / lengths.sum()))]
                    point = int(self.rng.integers(a, b))  # lands in the segment's unmasked part
                    starts[i] = int(np.clip(point - common.PRE_ROLL - int(self.rng.integers(0, self.hp["segment"])), 0, limit))
        x = np.stack([self.data.di_train[s:s + n] for s in starts])
        t = np.stack([self.data.train[s:s + n] for s in starts])
        return torch.from_numpy(x).unsqueeze(1), torch.from_numpy(t)

    def loss(self, x, t):
        # Outputs from PRE_ROLL - 1 on see only real input; one more sample feeds the pre-emphasis.
        y = self.model(x)[:, 0, common.PRE_ROLL - 2:]
        t = t[:, common.PRE_ROLL - 2:]
        esr = common.esr(common.pre_emphasis(y), common.pre_emphasis(t))
        total = esr
        if self.hp["plain_weight"] > 0:
            # Pre-emphasis weighs 150 Hz some 25 dB below the top end; the fundamentals of a clean
            # channel carry most of its energy, so the plain ESR needs its own term there.
            total = total + self.hp["plain_weight"] * common.esr(y, t)
        if self.hp["dc_weight"] > 0:
            # Pre-emphasis all but hides a DC offset, which the plain ESR (and the signal chain) sees.
            dc = torch.mean(torch.mean(y - t, dim=1) ** 2) / (torch.mean(t ** 2) + 1e-10)
            total = total + self.hp["dc_weight"] * dc
        if self.hp["low_weight"] > 0:
            # The fundamentals under 200 Hz: a heavy channel loses them as it saturates.
            pool = lambda v: torch.nn.functional.avg_pool1d(v.unsqueeze(1), LOW_POOL, LOW_POOL // 2)  # noqa: E731
            # Relative to the band plus a tenth of the whole signal, so that a quiet or thin
            # segment's near-empty low band does not blow the term up.
            ly, lt = pool(y), pool(t)
            low = torch.mean((lt - ly) ** 2) / (torch.mean(lt ** 2) + 0.1 * torch.mean(t ** 2) + 1e-10)
            total = total + self.hp["low_weight"] * low
        if self.hp["stft_weight"] > 0:
            total = total + self.hp["stft_weight"] * common.mrstft(y[:, 1:], t[:, 1:])
        return total, esr

    def validate(self):
        self.model.eval()
        y = common.run_model(self.model, self.data.di_val)
        self.model.train()
        t = self.data.val.astype(np.float64)
        plain = common.esr_np(y, t)
        emphasised = common.esr_np(y[1:] - common.PRE_EMPHASIS * y[:-1], t[1:] - common.PRE_EMPHASIS * t[:-1])
        return plain, emphasised

    def checkpoint(self):
        state = dict(self.state)
        state.update(model=self.model.state_dict(), optimiser=self.optimiser.state_dict(),
                     scheduler=self.scheduler.state_dict(),
                     rng=self.rng.bit_generator.state, hyper=self.hp, captures=self.data.fingerprint(),
                     channel=self.args.channel)
        common.save_checkpoint(self.args.channel, state)

    def run(self):
        args, hp, st = self.args, self.hp, self.state
        t0 = time.time()
        last_val = last_ckpt = t0
        session_start = st["train_seconds"]
        window = []
        stopped = False
        if st["step"] == 0:
            plain, emph = self.validate()
            self.log("step %d: val ESR %.5f (pre-emphasised %.5f) before training" % (st["step"], plain, emph))
        first_step = st["step"]
        while time.time() - t0 < args.minutes * 60 and (args.steps is None or st["step"] - first_step < args.steps):
            x, t = self.batch()
            total, esr = self.loss(x, t)
            self.optimiser.zero_grad(set_to_none=True)
            total.backward()
            torch.nn.utils.clip_grad_norm_(self.params, 1.0)
            self.optimiser.step()
            self.scheduler.step()
            st["step"] += 1
            st["train_seconds"] = session_start + time.time() - t0
            window.append((float(total), float(esr)))
            now = time.time()
            if st["step"] % 25 == 0:
                lo, le = np.mean(window, axis=0)
                window = []
                self.log("step %d: loss %.5f, pre-emphasised ESR %.5f, lr %.2e, %.1f min" % (
                    st["step"], lo, le, self.optimiser.param_groups[0]["lr"], st["train_seconds"] / 60))
            if now - last_val >= hp["val_minutes"] * 60:
                last_val = now
                stopped = self.after_validation()
                last_ckpt = 0.0  # save right after every validation
            if now - last_ckpt >= hp["checkpoint_minutes"] * 60 or stopped:
                last_ckpt = now
                self.checkpoint()
            if stopped:
                break
        if not stopped:
            self.after_validation()
        self.checkpoint()
        best = st["best"]
        self.log("end of run: step %d, %.1f min trained in all, best val ESR %.5f at step %d" % (
            st["step"], st["train_seconds"] / 60, best["val_esr"], best["step"]))

    def after_validation(self):
        st = self.state
        plain, emph = self.validate()
        improved = st["best"] is None or plain < st["best"]["val_esr"]
        if improved:
            weights = np.asarray(self.model.export_weights(), dtype=np.float32)
            st["best"] = {"step": st["step"], "val_esr": plain, "val_esr_pre_emphasised": emph,
                          "weights": weights, "train_seconds": st["train_seconds"]}
            st["since_best"] = 0
        else:
            st["since_best"] += 1
        st["history"].append({"step": st["step"], "minutes": round(st["train_seconds"] / 60, 2),
                              "val_esr": plain, "val_esr_pre_emphasised": emph})
        self.log("step %d: val ESR %.5f (pre-emphasised %.5f)%s, best %.5f at step %d" % (
            st["step"], plain, emph, " *" if improved else "", st["best"]["val_esr"], st["best"]["step"]))
        if st["since_best"] >= self.hp["patience"]:
            self.log("early stop: no better validation in %d checks" % st["since_best"])
            return True
        return False


def main(argv=None):
    torch.set_num_threads(1)
    torch.set_flush_denormal(True)
    Trainer(parse_args(argv)).run()


if __name__ == "__main__":
    main()
