#include "spot/Compare.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>
#include <utility>

#include <QtEndian>

#include "spot/SpotMatcher.h"
#include "storage/FilesManager.h"

namespace {

// Samples a worker takes at a time: large enough to keep the shared counter quiet, small
// enough to even out samples that refine and samples that do not.
constexpr int ChunkSize = 16;

void putInt32(std::string& out, std::int32_t value)
{
    char bytes[4];
    qToLittleEndian(static_cast<qint32>(value), bytes);
    out.append(bytes, 4);
}

void putDouble(std::string& out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

} // namespace

Compare::Compare() = default;

Compare::~Compare()
{
    fpa.clear();
    paths.clear();
}

bool Compare::init(StringList samplePaths)
{
    fpa.clear();
    nfpa = 0;
    paths = std::move(samplePaths);
    if (paths.cnt == 0)
        return false;

    fpa.resize(static_cast<size_t>(paths.cnt));
    StringNode* node = paths.first;
    while (node != nullptr) {
        StringNode* next = node->next;
        if (fpa[nfpa].ReadFromFile(node->item, nfpa)) {
            ++nfpa;
        } else {
            std::cout << "Compare:init(): Error al leer el Fingerprint " << node->item
                      << ". No se ha cargado en fpa[]" << std::endl;
            // Keeps paths aligned with fpa: the next file reuses this slot.
            paths.removeNode(node);
        }
        node = next;
    }
    return true;
}

bool Compare::computeAffine(const Point2D& p1, const Point2D& p2, const Point2D& p3,
                            const Point2D& q1, const Point2D& q2, const Point2D& q3,
                            double coefficients[6])
{
    // Gauss-Jordan elimination with full pivoting. The pivots depend on the matrix alone, so
    // the two right-hand sides (the targets' x and y) go through one elimination: each column
    // of b sees exactly the operations it would see on its own. Only the columns not yet
    // pivoted on are carried along: the others would only build up the inverse, which is not
    // wanted, and never feed the solution.
    double a[3][3] = {{p1.x, p1.y, 1.0}, {p2.x, p2.y, 1.0}, {p3.x, p3.y, 1.0}};
    double b[3][2] = {{q1.x, q1.y}, {q2.x, q2.y}, {q3.x, q3.y}};
    bool pivoted[3] = {false, false, false};

    for (int step = 0; step < 3; ++step) {
        double big = 0.0;
        int irow = -1;
        int icol = -1;
        for (int j = 0; j < 3; ++j) {
            if (pivoted[j])
                continue;
            for (int k = 0; k < 3; ++k) {
                // A later element of equal magnitude replaces an earlier one.
                if (!pivoted[k] && std::fabs(a[j][k]) >= big) {
                    big = std::fabs(a[j][k]);
                    irow = j;
                    icol = k;
                }
            }
        }
        // Collinear sources leave only zeros to pivot on; dividing by them would only
        // produce infinities and NaNs that pair nothing.
        if (icol < 0 || big == 0.0)
            return false;
        pivoted[icol] = true;
        if (irow != icol) {
            std::swap(a[irow], a[icol]);
            std::swap(b[irow], b[icol]);
        }
        const double pivot = a[icol][icol];
        for (int l = 0; l < 3; ++l) {
            if (!pivoted[l])
                a[icol][l] /= pivot;
        }
        b[icol][0] /= pivot;
        b[icol][1] /= pivot;
        for (int ll = 0; ll < 3; ++ll) {
            if (ll == icol)
                continue;
            const double dum = a[ll][icol];
            for (int l = 0; l < 3; ++l) {
                if (!pivoted[l])
                    a[ll][l] -= a[icol][l] * dum;
            }
            b[ll][0] -= b[icol][0] * dum;
            b[ll][1] -= b[icol][1] * dum;
        }
    }
    // The column interchanges would be undone here to unscramble the inverse; the solutions
    // in b need no such step.

    const double result[6] = {b[0][0], b[1][0], b[2][0], b[0][1], b[1][1], b[2][1]};
    for (int k = 0; k < 6; ++k) {
        if (!std::isfinite(result[k]))
            return false;
        coefficients[k] = result[k];
    }
    return true;
}

void Compare::refineMatch(FingerPrint& D, const FingerPrint& U, std::vector<SpotPair>& pairs,
                          int& n)
{
    FingerPrint best = D;
    std::vector<SpotPair> bestPairs(pairs.size());
    int bestCount = 0;
    FingerPrint W = D;
    std::vector<SpotPair> work(pairs.size());

    for (int a = 0; a < n - 2; ++a) {
        for (int b = a + 1; b < n - 1; ++b) {
            for (int c = b + 1; c < n; ++c) {
                double coefficients[6];
                // A collinear triple pairs nothing (score 1e6) and cannot beat best.
                if (!computeAffine(W.orig[pairs[a].i], W.orig[pairs[b].i], W.orig[pairs[c].i],
                                   U.orig[pairs[a].j], U.orig[pairs[b].j], U.orig[pairs[c].j],
                                   coefficients))
                    continue;
                W.transform(coefficients);
                std::fill(work.begin(), work.end(), SpotPair());
                int count = 0;
                W.match(U, work, count, -3);
                if (best.score > W.score) {
                    bestPairs = work;
                    bestCount = count;
                    best = W;
                }
            }
        }
    }

    D = best;
    if (bestCount != 0) {
        n = bestCount;
        std::copy(bestPairs.begin(), bestPairs.begin() + bestCount, pairs.begin());
    }
}

void Compare::restoreIds()
{
    // A sieve marks the samples it drops with id -1; the next capture ranks them all again.
    for (int k = 0; k < nfpa; ++k)
        fpa[k].id = k;
}

bool Compare::compareAllStraightforward(const FingerPrint& capture, FingerPrint** Best, int nBest,
                                        bool refine)
{
    stats = Stats();
    restoreIds();
    FingerPrint U = capture;
    U.appendRefsAsPoints();

    for (int k = 0; k < nfpa; ++k) {
        FingerPrint& sample = fpa[k];
        std::vector<SpotPair> buffer(static_cast<size_t>(std::max(sample.npoints, 0) + 3));
        int n = 0;
        double coefficients[6];
        FingerPrint D = sample;
        D.appendRefsAsPoints();
        if (computeAffine(sample.ref1, sample.ref2, sample.ref3, U.ref1, U.ref2, U.ref3,
                          coefficients)) {
            D.transform(coefficients);
            D.match(U, buffer, n, -3);
        } else {
            D.score = FingerPrint::scoreOf(0.0, 0, -3);
            D.nmatches = 0;
        }
        sample.score = D.score;
        sample.nmatches = D.nmatches;

        if (refine && sample.score < RefineThreshold) {
            const auto start = std::chrono::steady_clock::now();
            stats.triples += static_cast<long long>(n) * (n - 1) * (n - 2) / 6;
            refineMatch(D, U, buffer, n);
            sample.score = D.score;
            sample.nmatches = D.nmatches;
            stats.refineSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++stats.refined;
        }
    }
    stats.compared = nfpa;
    rank(Best, nBest);
    return true;
}

bool Compare::compareAll(const FingerPrint& capture, FingerPrint** Best, int nBest, bool refine)
{
    stats = Stats();
    restoreIds();
    int workers = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
    workers = std::max(1, std::min(workers, (nfpa + ChunkSize - 1) / ChunkSize));

    std::atomic<int> next{0};
    std::vector<Stats> workerStats(static_cast<size_t>(workers));
    auto work = [&](Stats& own) {
        SpotMatcher matcher(capture);
        for (;;) {
            const int start = next.fetch_add(ChunkSize);
            if (start >= nfpa || (stop && stop->load(std::memory_order_relaxed)))
                break;
            const int end = std::min(start + ChunkSize, nfpa);
            for (int k = start; k < end; ++k) {
                if (matcher.scoreSample(fpa[k], refine, RefineThreshold))
                    ++own.refined;
            }
        }
        own.refineSeconds = matcher.refineSeconds();
        own.triples = matcher.triples();
    };

    std::vector<std::thread> pool;
    for (int t = 1; t < workers; ++t)
        pool.emplace_back(work, std::ref(workerStats[t]));
    work(workerStats[0]);
    for (std::thread& thread : pool)
        thread.join();

    for (const Stats& own : workerStats) {
        stats.refined += own.refined;
        stats.refineSeconds += own.refineSeconds;
        stats.triples += own.triples;
    }
    if (stop && stop->load())
        return false;
    stats.compared = nfpa;
    rank(Best, nBest);
    return true;
}

void Compare::rank(FingerPrint** Best, int nBest)
{
    std::vector<FingerPrint*> order(static_cast<size_t>(nfpa));
    for (int k = 0; k < nfpa; ++k)
        order[k] = &fpa[k];
    // Equal scores keep repository order, so a ranking never depends on the thread schedule.
    std::stable_sort(order.begin(), order.end(), [](const FingerPrint* a, const FingerPrint* b) {
        return a->score < b->score;
    });
    for (int r = 0; r < nBest; ++r) {
        Best[r] = (r < nfpa && order[r]->score < FingerPrint::NoMatchScore) ? order[r] : nullptr;
    }
}

void Compare::sieveBest(FingerPrint** Best, int nBest, StringList& out)
{
    out = paths;
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] == nullptr)
            continue;
        const int idx = Best[r]->id;
        const std::string name = out.getNode(idx);
        if (!name.empty())
            out.blank_name_except(FilesManager::getFolder(name), idx);
        else
            Best[r]->id = -1;
    }
}

void Compare::SaveResults(FingerPrint** Best, int nBest, const std::string& captureName,
                          const std::string& folder, StringList names, int maxResults)
{
    const std::string textPath = folder + captureName + ".txt";
    const std::string listPath = folder + captureName + ".scl";
    std::ofstream text(textPath, std::ios::out | std::ios::trunc);
    std::ofstream list(listPath, std::ios::out | std::ios::binary | std::ios::trunc);
    std::cout << "EL FILE NAME ES: " << listPath << std::endl;
    std::cout << "RUTA:  " << folder << std::endl;
    std::cout << "Captura: " << captureName << std::endl;

    text << "Resultado de: " << captureName << std::endl;

    int count = 0;
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] != nullptr && Best[r]->id != -1)
            ++count;
    }
    count = std::min(count, std::max(maxResults, 0));
    std::string bytes;
    putInt32(bytes, count);

    int written = 0;
    for (int r = 0; r < nBest && written < maxResults; ++r) {
        text << r << ". ";
        if (Best[r] == nullptr) {
            text << "No hay resultados para esta entrada en el vector Best" << std::endl;
        } else if (Best[r]->id == -1) {
            text << "Entrada eliminada en la criba de Best" << std::endl;
        } else {
            const std::string name = names.getNode(Best[r]->id);
            text << name << " : " << Best[r]->score << std::endl;
            putInt32(bytes, static_cast<std::int32_t>(name.size()));
            bytes += name;
            putDouble(bytes, Best[r]->score);
            ++written;
        }
    }
    list.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::cout << "se han introducido en el scl " << written << " resultados." << std::endl;
    std::cout << "NumResults vale " << count << std::endl;
}
