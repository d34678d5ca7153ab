#pragma once
// Where a world's time comes from: the real clock in the programs, a manual clock in tests
// (so every timing rule is tested without sleeping).

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary, fixed origin; never decreases.
    virtual double Now() const = 0;
};

class RealClock : public Clock {
public:
    RealClock();
    double Now() const override;

private:
    double origin_;
};

class ManualClock : public Clock {
public:
    double Now() const override { return now_; }
    void Advance(double seconds) {
        if (seconds > 0) now_ += seconds;
    }

private:
    double now_ = 0.0;
};
