#include "template/ITM.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/imgproc.hpp>

#include "common/ByteString.h"
#include "common/Diagnostics.h"
#include "study/CaptureHistory.h"
#include "storage/CheckedWrite.h"
#include "storage/ProjectReach.h"
#include "storage/NameOrder.h"
#include "template/ImageFile.h"
#include "template/RegionReferences.h"
#include "template/Lista.h"
#include "template/Matching.h"
#include "storage/NameRule.h"
#include "storage/ProjectLock.h"
#include "storage/PhotoReader.h"

std::string ITM::pendingName;

namespace {

// The scaled photograph is held whole before the region is cut from it; references marked very
// close together on a large photograph would ask for more memory than any machine has.
constexpr double MAX_SCALED_PIXELS = 200.0e6;

float distance(const CvPoint& a, const CvPoint& b)
{
    const long long dx = static_cast<long long>(b.x) - a.x;
    const long long dy = static_cast<long long>(b.y) - a.y;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// Products of the float constants with integers are formed in double from the float value and
// truncated toward zero: the region and cell geometry depend on it to the pixel.
int truncProduct(float constant, double value)
{
    return static_cast<int>(static_cast<double>(constant) * value);
}

} // namespace

ITM::ITM()
    : ref1{-1, -1}, ref2{-1, -1}, ref1Set(false), ref2Set(false), currentCandidate(-1),
      nCandidates(0)
{
    files.setMethod("MATCHING");
}

ITM::~ITM()
{
    abandonDecoding();
    for (QFuture<cv::Mat>& decode : abandoned)
        decode.waitForFinished();
}

void ITM::abandonDecoding()
{
    // A decode under way finishes on its own and its result is dropped; those that have
    // finished let their pixels go now.
    abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(),
                                   [](const QFuture<cv::Mat>& d) { return d.isFinished(); }),
                    abandoned.end());
    if (decoding.isValid() && !decoding.isFinished())
        abandoned.push_back(decoding);
    decoding = QFuture<cv::Mat>();
}

bool ITM::fail(const std::string& why)
{
    // Whatever failed while the project's share is gone failed for that.
    const bool cutOff =
        !files.root.empty() && ProjectReach::lost(files.root, CheckedWrite::takeFailure());
    lastFailure = cutOff ? ProjectReach::text(files.root) : why;
    Diagnostics::out() << "Error ITM: " << why << std::endl;
    return false;
}

void ITM::Init(const std::string& parent, const std::string& project, bool keepResultsLists)
{
    files = FilesManager();
    files.setMethod("MATCHING");
    imagePath.clear();
    nCandidates = 0;
    currentCandidate = -1;
    const std::string root = parent + project;
    if (!FilesManager::fileExists(root))
        FilesManager::createFolder(parent, project);
    files.setProjectRoot(root);
    readOnly = !CaptureHistory::OpenForWork(files, CaptureHistory::Method::Template,
                                            root + "/" + project + ".mvk", "ITM", recoveryNote);
    RefreshRoiList();
    RefreshRepositoryPatterns();
    if (!keepResultsLists && !readOnly)
        files.dropListsOfCapturesGone(roiImages);
}

bool ITM::OpenImage(const std::string& path)
{
    if (path.empty()) {
        Diagnostics::out() << "Error v3a::OpenImage().Nombre de archivo vacío.No se ha cargado ni "
                              "inicializado actual"
                           << std::endl;
        return false;
    }
    Reset();
    // Nothing may go on from a photograph that cannot be decoded; what its headers and its end
    // tell is known at once, the rest when its pixels are needed.
    if (PhotoReader::inspect(bytestring::fromBytes(path)) != PhotoReader::Status::Ok) {
        fail("The photograph " + path + " cannot be read as an image.");
        return false;
    }
    imagePath = path;
    // A 100 MP photograph takes seconds to decode whole: it is decoded while the user marks the
    // references, and the window shows its own reduced copy meanwhile.
    decoding = QtConcurrent::run([path] { return ImageFile::readColour(path); });
    return true;
}

const cv::Mat& ITM::photograph()
{
    if (decoding.isValid()) {
        image = decoding.result();
        decoding = QFuture<cv::Mat>();
        if (image.empty())
            fail("The photograph " + imagePath + " cannot be read as an image.");
    }
    return image;
}

void ITM::Reset()
{
    ref1 = CvPoint{-1, -1};
    ref2 = CvPoint{-1, -1};
    ref1Set = false;
    ref2Set = false;
    imagePath.clear();
    sampleName.clear();
    abandonDecoding();
    image.release();
    pendingName.clear();
    record = PatternRecord();
    regionPhotographName.clear();
    regionPhotograph.clear();
}

int ITM::InsertPoint(int x, int y)
{
    if (!ref1Set) {
        ref1 = CvPoint{x, y};
        ref1Set = true;
    } else if (!ref2Set) {
        ref2 = CvPoint{x, y};
        ref2Set = true;
    }
    return 1;
}

int ITM::NearestReference(int x, int y) const
{
    const CvPoint p{x, y};
    const float d1 = distance(p, ref1);
    const float d2 = distance(p, ref2);
    Diagnostics::out() << d1 << "  --  " << d2 << std::endl;
    if (d1 < d2 && d1 < PICK_RADIUS)
        return 1;
    if (d2 < d1 && d2 < PICK_RADIUS)
        return 2;
    return -1;
}

bool ITM::DeletePoint(int x, int y)
{
    switch (NearestReference(x, y)) {
    case 1:
        ref1 = CvPoint{-1, -1};
        ref1Set = false;
        Diagnostics::out() << "REF1 Borrado con Éxito" << std::endl;
        return true;
    case 2:
        ref2 = CvPoint{-1, -1};
        ref2Set = false;
        Diagnostics::out() << "REF2 Borrado con Éxito" << std::endl;
        return true;
    default:
        Diagnostics::out() << "Ref no encontrada en ITM:DeletePoint" << std::endl;
        return false;
    }
}

void ITM::SetReferences(const CvPoint& left, const CvPoint& right)
{
    ref1Set = left.x > 0 && left.y > 0;
    ref2Set = right.x > 0 && right.y > 0;
    ref1 = ref1Set ? left : CvPoint{-1, -1};
    ref2 = ref2Set ? right : CvPoint{-1, -1};
}

double ITM::ReferenceAngle() const
{
    return ReferenceAngle(ref1, ref2);
}

double ITM::ReferenceAngle(const CvPoint& left, const CvPoint& right)
{
    const float h = distance(CvPoint{right.x, left.y}, left);
    const float d = distance(left, right);
    double angle = std::acos(h / d) * 180.0 / 3.14159265;
    if (left.y > right.y)
        angle = -angle;
    return angle;
}

cv::Mat ITM::rotationAbout(const CvPoint& left, double angle)
{
    cv::Mat matrix;
    cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(left.x), static_cast<float>(left.y)),
                            angle, 1.0)
        .convertTo(matrix, CV_32F);
    return matrix;
}

bool ITM::regionFrame(const CvPoint& left, const CvPoint& right, RegionFrame& frame)
{
    const int d = static_cast<int>(distance(left, right));
    if (d < 1)
        return false;
    frame.above = truncProduct(ABOVE_FRACTION, d);
    frame.height = truncProduct(BELOW_FRACTION, d) + frame.above;
    frame.x = left.x;
    frame.y = left.y - frame.above;
    frame.width = d;
    return true;
}

bool ITM::RegionCorners(const CvPoint& left, const CvPoint& right,
                        std::array<cv::Point2f, 4>& corners)
{
    RegionFrame f;
    if (!regionFrame(left, right, f))
        return false;
    cv::Mat back;
    cv::invertAffineTransform(rotationAbout(left, ReferenceAngle(left, right)), back);
    const std::vector<cv::Point2f> upright{{float(f.x), float(f.y)},
                                           {float(f.x + f.width), float(f.y)},
                                           {float(f.x + f.width), float(f.y + f.height)},
                                           {float(f.x), float(f.y + f.height)}};
    std::vector<cv::Point2f> turned;
    cv::transform(upright, turned, back);
    std::copy(turned.begin(), turned.end(), corners.begin());
    return true;
}

void ITM::Rotate(double angle)
{
    const cv::Mat matrix = rotationAbout(ref1, angle);
    cv::Mat rotated = cv::Mat::zeros(image.size(), image.type());
    cv::warpAffine(image, rotated, matrix, image.size(), cv::INTER_NEAREST | cv::WARP_FILL_OUTLIERS,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    image = rotated;
    Diagnostics::out() << "Se ha rotado " << angle << " grados!" << std::endl;
}

void ITM::Scale(float factor)
{
    const int width = truncProduct(factor, image.cols);
    const int height = truncProduct(factor, image.rows);
    cv::Mat scaled(height, width, CV_8UC3);
    cv::resize(image, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
    image = scaled;
}

bool ITM::RegionPastEdge(const std::array<cv::Point2f, 4>& corners, cv::Size photograph)
{
    // The corners bound the region's pixels with its right and bottom edges exclusive, so a
    // level region ending on the photograph's last column or row lies inside it.
    constexpr float slack = 1e-3f;
    return std::any_of(corners.begin(), corners.end(), [photograph](const cv::Point2f& c) {
        return c.x < -slack || c.y < -slack || c.x > photograph.width + slack ||
               c.y > photograph.height + slack;
    });
}

namespace {

// The four corners of a w x h image's pixels (pixel centres at whole coordinates), mapped by m.
std::vector<cv::Point2f> mappedFrame(const cv::Matx23d& m, int w, int h)
{
    const std::vector<cv::Point2f> frame{
        {-0.5f, -0.5f}, {w - 0.5f, -0.5f}, {w - 0.5f, h - 0.5f}, {-0.5f, h - 0.5f}};
    std::vector<cv::Point2f> mapped;
    cv::transform(frame, mapped, m);
    return mapped;
}

// Where the photograph's pixels lie in the region image, in the region's pixel edges.
std::vector<cv::Point2f> photographInRegion(const cv::Matx23d& toRegion, cv::Size photograph)
{
    cv::Matx23d edges = toRegion;
    edges(0, 2) += 0.5;
    edges(1, 2) += 0.5;
    return mappedFrame(edges, photograph.width, photograph.height);
}

float overlapArea(const std::vector<cv::Point2f>& polygon, const cv::Rect& rect)
{
    const std::vector<cv::Point2f> box{{float(rect.x), float(rect.y)},
                                       {float(rect.x + rect.width), float(rect.y)},
                                       {float(rect.x + rect.width), float(rect.y + rect.height)},
                                       {float(rect.x), float(rect.y + rect.height)}};
    std::vector<cv::Point2f> common;
    return cv::intersectConvexConvex(polygon, box, common, true);
}

} // namespace

bool ITM::regionGeometry(RegionGeometry& g)
{
    if (image.empty())
        return fail("There is no photograph to cut the region from.");
    RegionFrame frame;
    if (!regionFrame(ref1, ref2, frame))
        return fail("The two references are on the same pixel: mark them again.");
    g.a = frame.above;
    const int b = frame.height;
    const int x0 = frame.x;
    const int y0 = frame.y;
    const int w0 = frame.width;

    g.s = static_cast<float>(static_cast<double>(ROI_WIDTH) / w0);
    const double scaledPixels =
        static_cast<double>(g.s) * image.cols * static_cast<double>(g.s) * image.rows;
    g.scaledSize = cv::Size(truncProduct(g.s, image.cols), truncProduct(g.s, image.rows));
    if (scaledPixels > MAX_SCALED_PIXELS || g.scaledSize.width < 1 || g.scaledSize.height < 1)
        return fail("The two references are too close together for the size of this "
                    "photograph: mark them further apart.");

    g.x = truncProduct(g.s, x0);
    g.y = truncProduct(g.s, y0);
    g.W1 = truncProduct(g.s, w0);
    g.height = truncProduct(g.s, b);
    g.A1 = truncProduct(g.s, g.a);
    if (g.W1 < 1 || g.height < 1)
        return fail("The region marked by the references lies outside the photograph.");

    g.turn = rotationAbout(ref1, ReferenceAngle());
    g.kx = static_cast<double>(g.scaledSize.width) / image.cols;
    g.ky = static_cast<double>(g.scaledSize.height) / image.rows;
    const cv::Matx23d& t = g.turn;
    g.toRegion = cv::Matx23d(g.kx * t(0, 0), g.kx * t(0, 1), g.kx * (t(0, 2) + 0.5) - 0.5 - g.x,
                             g.ky * t(1, 0), g.ky * t(1, 1), g.ky * (t(1, 2) + 0.5) - 0.5 - g.y);
    if (overlapArea(photographInRegion(g.toRegion, image.size()), cv::Rect(0, 0, g.W1, g.height)) <
        1.0f)
        return fail("The region marked by the references lies outside the photograph.");
    return true;
}

cv::Mat ITM::regionBeyondFrame(const RegionGeometry& g) const
{
    const double kx = g.kx;
    const double ky = g.ky;
    // The rotated pixels the region's interpolation reads, and no more than the rotated
    // photograph covers: the rest is black either way.
    const cv::Rect2d photo = cv::boundingRect(mappedFrame(g.turn, image.cols, image.rows));
    const double left = std::max((g.x + 0.5) / kx - 0.5 - 2.0, photo.x);
    const double top = std::max((g.y + 0.5) / ky - 0.5 - 2.0, photo.y);
    const double right = std::min((g.x + g.W1 - 0.5) / kx - 0.5 + 2.0, photo.x + photo.width);
    const double bottom = std::min((g.y + g.height - 0.5) / ky - 0.5 + 2.0, photo.y + photo.height);
    cv::Mat region = cv::Mat::zeros(g.height, g.W1, image.type());
    if (right < left || bottom < top)
        return region;
    const int originX = static_cast<int>(std::floor(left));
    const int originY = static_cast<int>(std::floor(top));
    const cv::Size span(static_cast<int>(std::ceil(right)) - originX + 1,
                        static_cast<int>(std::ceil(bottom)) - originY + 1);

    // As Rotate does, onto a frame placed where the region is.
    cv::Matx23d placed = g.turn;
    placed(0, 2) -= originX;
    placed(1, 2) -= originY;
    cv::Mat rotated = cv::Mat::zeros(span, image.type());
    cv::warpAffine(image, rotated, cv::Mat(placed), span,
                   cv::INTER_NEAREST | cv::WARP_FILL_OUTLIERS, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    // And as Scale and the cut do, bilinear.
    const cv::Matx23d scale(kx, 0.0, kx * (originX + 0.5) - 0.5 - g.x, 0.0, ky,
                            ky * (originY + 0.5) - 0.5 - g.y);
    cv::warpAffine(rotated, region, cv::Mat(scale), region.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return region;
}

bool ITM::ExtractROI(const std::string& name)
{
    RegionGeometry g;
    if (!regionGeometry(g))
        return false;
    std::array<cv::Point2f, 4> corners;
    if (RegionCorners(ref1, ref2, corners) && RegionPastEdge(corners, image.size()))
        Diagnostics::out()
            << "ITM: the region runs past the photograph's edge; what lies outside it is "
               "filled with black"
            << std::endl;
    const std::vector<cv::Point2f> photograph = photographInRegion(g.toRegion, image.size());

    // A region that the levelled photograph holds is rotated, scaled and cut from it whole, as
    // it always was. Any other keeps its size and place: cut from a rotation onto a frame that
    // holds it, so that nothing of the photograph is lost and the cells stay where the
    // references put them.
    const cv::Rect cut(g.x, g.y, g.W1, g.height);
    cv::Mat region;
    if ((cut & cv::Rect(cv::Point(0, 0), g.scaledSize)) == cut) {
        Rotate(ReferenceAngle());
        Scale(g.s);
        region = image(cut);
    } else {
        region = regionBeyondFrame(g);
    }
    const std::string fileName =
        (name.empty() ? FilesManager::getBaseName(imagePath) : name) + ".jpg";
    if (!ImageFile::writeJpeg(files.roiPath + fileName, region))
        return fail("The region image " + files.roiPath + fileName + " cannot be written.");

    regionPhotographName = fileName;
    regionPhotograph = photograph;
    record.roiName = fileName;
    record.leftRef = CvPoint{0, g.A1};
    record.rightRef = CvPoint{g.W1, g.A1};
    record.reserved = 0;
    image.release();
    return true;
}

bool ITM::ExtractPatterns(const std::string& name)
{
    const std::string n = name.empty() ? FilesManager::getBaseName(imagePath) : name;
    image = ImageFile::readColour(files.captureRegion(n));
    if (image.empty())
        return fail("The region image " + files.captureRegion(n) + " cannot be read.");
    const int W = image.cols;
    const int x0 = truncProduct(BAND_LEFT, W);
    const int cw = static_cast<int>(W - static_cast<double>(BAND_LEFT) * (2 * W)) / 3;
    const int H0 = static_cast<int>((static_cast<double>(ABOVE_FRACTION) + BAND_BOTTOM_EXTRA) * W);
    const int ch = static_cast<int>(H0 - static_cast<double>(BAND_HEIGHT) * H0) / 2;
    const int y0 = H0 - 2 * ch;

    const cv::Rect whole(0, 0, image.cols, image.rows);
    // A cell with nothing of the photograph in it would be compared by its black alone.
    const bool photographKnown = regionPhotographName == n + ".jpg";
    for (int r = 0; r < GRID_ROWS; ++r) {
        for (int c = 0; c < GRID_COLUMNS; ++c) {
            const int k = GRID_COLUMNS * r + c;
            const cv::Rect cell(x0 + c * cw, y0 + r * ch, cw, ch);
            const std::string fileName = n + std::to_string(k) + ".jpg";
            // Like a region of interest, the cell is clipped to the region image.
            const cv::Rect clipped = cell & whole;
            if (clipped.empty() ||
                (photographKnown && overlapArea(regionPhotograph, clipped) < 1.0f))
                return fail("The pattern cells fall outside the photograph: mark the references "
                            "further from its edge.");
            if (!ImageFile::writeJpeg(files.patternsPath + fileName, image(clipped)))
                return fail("The pattern cell " + files.patternsPath + fileName +
                            " cannot be written.");
            PatternCell& entry = record.cells[static_cast<std::size_t>(k)];
            entry.name = fileName;
            entry.x = cell.x;
            entry.y = cell.y;
            entry.height = ch;
            entry.width = cw;
        }
    }
    if (!record.WriteToFile(files.captureRecord(n)))
        return fail("The pattern record " + files.captureRecord(n) + " cannot be written.");
    return true;
}

int ITM::SaveCapture(const std::string& name)
{
    const bool decoded = decoding.isValid();
    if (photograph().empty()) {
        if (!decoded)
            fail("No photograph is open.");
        return EXTRACTION_FAILED;
    }
    RegionGeometry geometry;
    if (!ref1Set || !ref2Set || !regionGeometry(geometry)) {
        if (!ref1Set || !ref2Set)
            fail("Both references must be marked.");
        return EXTRACTION_FAILED;
    }
    std::string sample;
    if (!name.empty()) {
        sample = name;
    } else if (!pendingName.empty()) {
        sample = pendingName;
        Diagnostics::out() << "Replace despues de un rename!!!" << std::endl;
    } else {
        sample = FilesManager::getBaseName(imagePath);
    }
    std::string why;
    if (!IsUsableSampleName(sample, why)) {
        lastFailure = why;
        return NAME_REFUSED;
    }
    const cv::Mat opened = image.clone();
    // Filing looks for the photograph as the JPEG <sample>.jpg, whatever the original's format
    // and extension.
    const std::string destination = files.capturePhoto(sample);
    std::error_code error;
    const bool copyNeeded = !std::filesystem::equivalent(imagePath, destination, error);

    // The files of a sample of the same name (the one being replaced) are set aside, not
    // overwritten, so that an extraction that fails leaves that sample as it was.
    std::vector<std::string> outputs{files.captureRegion(sample), files.captureRecord(sample),
                                     RegionReferences::pathFor(files.captureRegion(sample))};
    for (int k = 0; k < CELL_COUNT; ++k)
        outputs.push_back(files.captureCell(sample, k));
    if (copyNeeded)
        outputs.push_back(destination);
    std::vector<std::string> setAside;
    for (const std::string& output : outputs) {
        if (!FilesManager::fileExists(output))
            continue;
        FilesManager::BorrarArchivo(output + ".replaced");
        if (FilesManager::moveFile(output, output + ".replaced"))
            setAside.push_back(output);
    }

    // The references go with the region, so that the review can outline it on the photograph.
    const CvPoint left = ref1, right = ref2;
    bool ok = ExtractROI(sample) && ExtractPatterns(sample);
    if (ok && !RegionReferences::write(files.captureRegion(sample), left, right))
        ok = fail("The references of " + files.captureRegion(sample) + " cannot be written.");
    if (ok && copyNeeded && !FilesManager::copyPhotograph(imagePath, destination))
        ok = fail("The photograph cannot be copied to " + destination + ".");
    if (!ok) {
        // A half-extracted sample would be searched with missing cells: keep none of it, put back
        // what it would have replaced, and keep the photograph open with its references so the
        // user can try again.
        for (const std::string& output : outputs)
            std::filesystem::remove(output, error);
        for (const std::string& output : setAside)
            FilesManager::moveFile(output + ".replaced", output);
        image = opened;
        record = PatternRecord();
        RefreshRoiList();
        return EXTRACTION_FAILED;
    }
    for (const std::string& output : setAside)
        FilesManager::BorrarArchivo(output + ".replaced");

    const std::string path = imagePath;
    OpenImage(path);
    imagePath = path;
    sampleName = sample;
    RefreshRoiList();
    return 1;
}

int ITM::Save(const std::string& name, bool replace)
{
    // The name is found free and taken under one lock, so that two programs saving samples of
    // one name never both write it.
    const ProjectLock lock(files.root);
    if (!lock.held()) {
        fail(ProjectLock::busyText(files.root));
        return EXTRACTION_FAILED;
    }
    if (replace) {
        if (!ref1Set || !ref2Set)
            return 0;
        return SaveCapture("");
    }
    const int r = CheckSampleName(name);
    if (r == 1)
        return SaveCapture(name);
    return r;
}

int ITM::CheckSampleName(const std::string& name)
{
    if (!ref1Set || !ref2Set)
        return 0;
    const std::string sample = name.empty() ? FilesManager::getBaseName(imagePath) : name;
    std::string why;
    if (!IsUsableSampleName(sample, why)) {
        lastFailure = name.empty()
                          ? "The name of the photograph cannot be used as a sample name: " + why +
                                " Please enter another name."
                          : why;
        Diagnostics::out() << "Nombre de muestra rechazado: " << sample << std::endl;
        return NAME_REFUSED;
    }
    if (FilesManager::fileExists(files.capturePhoto(sample))) {
        Diagnostics::out()
            << "El nombre de la imagen ya existe en la carpeta temporal capturas, cambie el "
               "nombre e intente guardar de nuevo"
            << std::endl;
        pendingName = name;
        return NAME_CONFLICT;
    }
    return 1;
}

bool ITM::IsUsableSampleName(const std::string& name, std::string& why)
{
    if (!NameRule::check(name, "sample name", MAX_SAMPLE_NAME, why))
        return false;
    // "_pr" marks the region images in the repository.
    if (name.find("_pr") != std::string::npos) {
        why = "A sample name cannot contain \"_pr\".";
        return false;
    }
    return true;
}

StringList ITM::GetCapturesFiles() const
{
    return FilesManager::GetFiles(files.capturesPath, "jpg", true);
}

void ITM::RefreshRoiList()
{
    roiImages = FilesManager::GetFiles(files.roiPath, "jpg", true);
    NameOrder::sort(roiImages);
}

void ITM::RefreshRepositoryPatterns()
{
    StringList all;
    std::string folder = files.repositoryPath;
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    FilesManager::listFilesByExt(all, folder, "jpg", true);
    // Only the file's own name tells a region image from a photograph: the project's folders
    // may contain the suffix too.
    repositoryPatterns.clear();
    const std::string suffix = files.patternSuffix;
    for (StringNode* node = all.first; node != nullptr; node = node->next) {
        const std::string base = FilesManager::getBaseName(node->item);
        if (base.size() >= suffix.size() &&
            base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
            repositoryPatterns.append(node->item);
    }
    NameOrder::sortBelow(repositoryPatterns, files.repositoryPath);
}

bool ITM::IsRepositoryEmpty() const
{
    return repositoryPatterns.cnt == 0;
}

bool ITM::IsCapturesEmpty() const
{
    return roiImages.cnt == 0;
}

void ITM::OpenDatedFolder()
{
    files.openDatedFolder();
}
