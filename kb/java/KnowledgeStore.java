import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.function.Consumer;

import org.apache.jena.dboe.DBOpEnvException;
import org.apache.jena.query.Dataset;
import org.apache.jena.tdb2.TDB2Factory;
import org.apache.jena.tdb2.sys.TDBInternal;

// The TDB2 store of a project's "KnowledgeBase" folder, taken by one tool run at a time.
final class KnowledgeStore {
    // The program starts the tools without waiting for them, so two runs may meet on one store;
    // TDB2 admits a single process, hence the file lock beside the database and the retries.
    // The program takes the same lock before it empties the store for a rebuild.
    static final String LOCK_FILE = "morvane-tool.lock";
    static final long RETRY_PAUSE_MS = 200;

    private KnowledgeStore() {}

    static final class StoreBusyException extends Exception {
        StoreBusyException(Path store, long waitedMs) {
            super("the store " + store + " stayed in use for " + waitedMs + " ms");
        }
    }

    // Whether the folder already holds a TDB2 database (its generations are "Data-NNNN").
    static boolean holdsStore(Path store) {
        if (!Files.isDirectory(store))
            return false;
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(store, "Data-*")) {
            for (Path entry : entries)
                if (Files.isDirectory(entry))
                    return true;
        } catch (IOException e) {
            return false;
        }
        return false;
    }

    // Runs work on the store, created when the folder holds none, once no other run holds it;
    // gives up after boundMs.
    static void use(Path store, long boundMs, Consumer<Dataset> work)
            throws IOException, StoreBusyException, InterruptedException {
        final long start = System.nanoTime();
        Files.createDirectories(store);
        try (FileChannel channel = FileChannel.open(store.resolve(LOCK_FILE),
                StandardOpenOption.CREATE, StandardOpenOption.WRITE)) {
            FileLock lock;
            while ((lock = channel.tryLock()) == null)
                pauseOrGiveUp(store, start, boundMs, null);
            try {
                Dataset dataset = connect(store, start, boundMs);
                try {
                    work.accept(dataset);
                } finally {
                    TDBInternal.expel(dataset.asDatasetGraph());
                }
            } finally {
                lock.release();
            }
        }
    }

    // Someone outside these tools (a Jena command, say) may hold TDB2's own lock, which shows as
    // a DBOpEnvException; anything else is no reason to wait.
    private static Dataset connect(Path store, long start, long boundMs)
            throws StoreBusyException, InterruptedException {
        for (;;) {
            try {
                return TDB2Factory.connectDataset(store.toString());
            } catch (DBOpEnvException e) {
                pauseOrGiveUp(store, start, boundMs, e);
            }
        }
    }

    private static void pauseOrGiveUp(Path store, long start, long boundMs, RuntimeException cause)
            throws StoreBusyException, InterruptedException {
        final long waitedMs = (System.nanoTime() - start) / 1_000_000;
        if (waitedMs >= boundMs) {
            if (cause != null)
                throw cause;
            throw new StoreBusyException(store, waitedMs);
        }
        Thread.sleep(RETRY_PAUSE_MS);
    }
}
