#pragma once
// One running program of each kind per computer and user: a lock file held for
// the life of the process. The lock is released by the kernel when the process
// ends, however it ends.

#include <QString>

namespace instance {

class SingleInstance {
public:
    // name: the program's kind, e.g. "Skev_Client".
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock (taken at the first call, then kept).
    bool acquire();
    // True when another process holds it (App.PrevInstance); does not take it.
    bool anotherRunning() const;

    const QString& lockPath() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};

}  // namespace instance
